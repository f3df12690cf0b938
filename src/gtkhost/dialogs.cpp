/*
 * Opens GTK native file choosers and hands the chosen path to a callback. Each show function
 * configures a chooser, and run makes it modal and connects onResponse with a heap-allocated Open
 * record. onResponse owns that record: it reads the filename, destroys the dialog and then calls
 * the answer. Filters go through splitPatterns, so single globs and semicolon lists both work, and
 * a filter with no glob is left out.
 */
#include "gtkhost/dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace hb::shell {

namespace {

// Passed as the response signal's user data from run to onResponse, which frees it.
struct Open {
  GtkFileChooserNative* dialog;
  DialogAnswer answer;
};

GtkFileFilter* makeFilter(const FileFilter& filter) {
  GtkFileFilter* f = gtk_file_filter_new();
  auto patterns = splitPatterns(filter.patterns);
  std::string label = filter.name;
  // An unnamed filter is labelled with its globs: {"*.png", "*.jpg"} gives "*.png;*.jpg".
  if (label.empty())
    for (const auto& p : patterns) label += (label.empty() ? "" : ";") + p;
  gtk_file_filter_set_name(f, label.c_str());
  for (const auto& p : patterns) gtk_file_filter_add_pattern(f, p.c_str());
  return f;
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Owned from here on, so the record is freed when this returns, after the answer has run.
  std::unique_ptr<Open> open(static_cast<Open*>(data));
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  // The path has already been copied out, so the dialog is destroyed and its creating reference
  // released before the answer runs.
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  open->answer(path);  // an empty path is a cancelled dialog
}

void run(GtkFileChooserNative* dialog, DialogAnswer answer) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* open = new Open{dialog, std::move(answer)};
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::vector<std::string> splitPatterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const auto& p : patterns) {
    size_t start = 0;
    // The <= lets an empty element or a trailing ';' still make one pass. For example, "*.png;
    // *.jpg" gives "*.png" and "*.jpg", while " ;" gives nothing because an all-space glob has no
    // non-space character.
    while (start <= p.size()) {
      size_t end = p.find(';', start);
      if (end == std::string::npos) end = p.size();
      std::string glob = p.substr(start, end - start);
      auto first = glob.find_first_not_of(' ');
      auto last = glob.find_last_not_of(' ');
      if (first != std::string::npos) out.push_back(glob.substr(first, last - first + 1));
      start = end + 1;
    }
  }
  return out;
}

void showSaveDialog(GtkWindow* parent, const SaveDialogOptions& options, DialogAnswer answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (!options.defaultName.empty())
    gtk_file_chooser_set_current_name(chooser, options.defaultName.c_str());
  // Only a filter with at least one glob is added. With no filter added, the chooser lists every
  // file.
  if (!splitPatterns(options.filter.patterns).empty())
    gtk_file_chooser_add_filter(chooser, makeFilter(options.filter));
  run(dialog, std::move(answer));
}

void showOpenDialog(GtkWindow* parent, const OpenDialogOptions& options, DialogAnswer answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const auto& filter : options.filters)
    if (!splitPatterns(filter.patterns).empty())
      gtk_file_chooser_add_filter(chooser, makeFilter(filter));
  run(dialog, std::move(answer));
}

void showFolderDialog(GtkWindow* parent, const std::string& title, DialogAnswer answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  run(dialog, std::move(answer));
}

}  // namespace hb::shell
