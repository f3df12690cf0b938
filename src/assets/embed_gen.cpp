// Build tool: writes an assembler file that .incbin's every file below a folder, and the C++
// table that names them.
//   embed_gen <folder> <out.S> <out.cpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_gen <folder> <out.S> <out.cpp>\n";
    return 2;
  }
  fs::path root = fs::absolute(argv[1]);
  std::vector<fs::path> files;
  if (fs::is_directory(root))
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
  // Sorting fixes both the hb_asset_ numbering and the table's order, whatever order the directory
  // walk returns.
  std::sort(files.begin(), files.end());

  std::ofstream s(argv[2]), c(argv[3]);
  s << "  .section .rodata\n";
  c << "#include \"assets/assets.hpp\"\n#include <cstddef>\n\n";
  for (size_t i = 0; i < files.size(); ++i) {
    std::string p = files[i].string();
    // A quote or backslash would end or escape the quoted path in the .incbin line and in the C++
    // table, so such a name stops the tool with status 1.
    if (p.find('"') != std::string::npos || p.find('\\') != std::string::npos) {
      std::cerr << "embed_gen: unsupported file name " << p << "\n";
      return 1;
    }
    // Each file gets a start and an end label, 16-byte alignment, and one zero byte placed after
    // its end label, so end minus start is exactly the file's size.
    s << "  .globl hb_asset_" << i << "\n  .globl hb_asset_" << i << "_end\n  .balign 16\n"
      << "hb_asset_" << i << ":\n  .incbin \"" << p << "\"\nhb_asset_" << i << "_end:\n"
      << "  .byte 0\n";
    c << "extern \"C\" const char hb_asset_" << i << "[], hb_asset_" << i << "_end[];\n";
  }
  // Marks the object's stack as not executable, so linking this file does not make the program's
  // stack executable.
  s << "  .section .note.GNU-stack,\"\",@progbits\n";
  c << "\nnamespace hb::assets {\n\nnamespace {\nconst File kFiles[] = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    // The key is the path under the folder with forward slashes and a leading slash, the form
    // find() compares against.
    std::string rel = "/" + fs::relative(files[i], root).generic_string();
    c << "    {\"" << rel << "\", {hb_asset_" << i << ", static_cast<size_t>(hb_asset_" << i
      << "_end - hb_asset_" << i << ")}},\n";
  }
  // C++ does not allow an empty array, so an empty folder gets one placeholder row; the span's
  // length of 0 keeps it out of files().
  if (files.empty()) c << "    {\"\", {}},\n";
  c << "};\n}  // namespace\n\nstd::span<const File> embeddedFiles() {\n  return std::span<const "
       "File>(kFiles, "
    << files.size() << ");\n}\n\n}  // namespace hb::assets\n";
  return 0;
}
