#pragma once
// Native file dialogs owned by a window. They answer asynchronously on the UI thread: the
// chosen path, an empty path when the user cancelled, or an error.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop.hpp"

typedef struct _GtkWindow GtkWindow;

namespace hb::shell {

using DialogAnswer = std::function<void(Result<std::string>)>;

// "*.png;*.jpg" and {"*.png", "*.jpg"} alike: one glob per element, empty ones dropped.
std::vector<std::string> splitPatterns(const std::vector<std::string>& patterns);

// Save dialog: title, proposed name, one filter, new folders allowed; asks before replacing a
// file. UI thread only.
void showSaveDialog(GtkWindow* parent, const SaveDialogOptions& options, DialogAnswer answer);

// Open dialog for one file with the given filters. UI thread only.
void showOpenDialog(GtkWindow* parent, const OpenDialogOptions& options, DialogAnswer answer);

// Folder dialog: one existing folder, new folders allowed. UI thread only.
void showFolderDialog(GtkWindow* parent, const std::string& title, DialogAnswer answer);

}  // namespace hb::shell
