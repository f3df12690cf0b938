#pragma once
// Files the user chose as a target (exports, saved reports) are written to an owner-only
// temporary beside the target, which replaces it only once complete: a failure part-way
// leaves an existing file as it was and no temporary behind. A process that dies mid-write
// cannot remove its temporary, so each one is noted first in a folder of the data folder
// (a symbolic link to it), and the next start removes the temporaries still noted there.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace hb {

// The folder of the notes, beside the database file.
std::string unfinishedFilesDirectory(const std::string& databasePath);

class FileBeside {
 public:
  // Notes, then creates "<path>.tmp-XXXXXX" (0600). `op` names the step in the error when
  // the temporary cannot be made ("open", "create"); a failed rename names the temporary
  // too when `renameNamesTemporary` (the forms callers have always given).
  static Result<FileBeside> create(const std::string& path, std::string_view op,
                                   const std::string& notesDir,
                                   bool renameNamesTemporary = false);
  FileBeside(FileBeside&& other) noexcept;
  FileBeside& operator=(FileBeside&&) = delete;
  ~FileBeside();  // removes a temporary that was never finished

  int fd() const { return fd_; }
  const std::string& temporary() const { return tmp_; }

  // Syncs, closes and renames the temporary over the target when `written` holds;
  // otherwise, or when one of those steps fails, removes it. The first failure is the result.
  Status finish(Status written);

 private:
  FileBeside() = default;
  void discard();

  std::string path_, notesDir_, tmp_, note_;
  int fd_ = -1;
  bool renameNamesTemporary_ = false;
};

// Writes the bytes as a whole through a FileBeside.
Status writeFileBeside(const std::string& path, std::string_view bytes, std::string_view op,
                       const std::string& notesDir, bool renameNamesTemporary = false);

// Removes every noted temporary left by an earlier process and its note; returns the paths
// removed. Only files named as create names them are removed.
Result<std::vector<std::string>> removeUnfinishedFiles(const std::string& notesDir);

}  // namespace hb
