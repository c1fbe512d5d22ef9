// Archives built for the pkunzip tests.
#include "tools/test_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/structure_texts.h"
#include "support/temp_env.h"

extern char** environ;

namespace karven::test {

namespace fs = std::filesystem;

namespace {

// Offsets in the end of central directory record, which ends an archive without comment.
constexpr size_t EndRecordSize = 22;             // bytes
constexpr size_t EndRecordDirectoryOffset = 16;  // where the central directory starts

std::uint32_t Le32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
  return value;
}

void PutLe(std::string& bytes, size_t at, size_t width, std::uint32_t value) {
  for (size_t i = 0; i < width; ++i)
    bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xff);
}

void Check(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error(what);
}

}  // namespace

void WriteArchive(const std::string& path, const std::vector<TEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  Check(zip != nullptr, "cannot create " + path);
  for (const TEntry& entry : entries) {
    zip_int64_t index = -1;
    if (!entry.Name.empty() && entry.Name.back() == '/') {
      index = zip_dir_add(zip, entry.Name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      // The buffer is read at zip_close, while `entries` is still alive.
      zip_source_t* source = zip_source_buffer(zip, entry.Data.data(), entry.Data.size(), 0);
      index = zip_file_add(zip, entry.Name.c_str(), source, ZIP_FL_ENC_GUESS);
      if (index >= 0 && entry.Stored) zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
    }
    Check(index >= 0, "cannot add " + entry.Name + ": " + zip_strerror(zip));
    const auto at = static_cast<zip_uint64_t>(index);
    if (entry.UnixMode != 0)
      zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, entry.UnixMode << 16);
    if (entry.Time != 0) zip_file_set_mtime(zip, at, entry.Time, 0);
  }
  Check(zip_close(zip) == 0, "cannot write " + path);
}

void WriteTarArchive(const std::string& path, const std::vector<TTarEntry>& entries,
                     TTarCompression compression) {
  struct archive* writer = archive_write_new();
  Check(writer != nullptr, "cannot make a tar writer");
  archive_write_set_format_pax_restricted(writer);
  switch (compression) {
    case TTarCompression::None:
      break;
    case TTarCompression::Gzip:
      archive_write_add_filter_gzip(writer);
      break;
    case TTarCompression::Bzip2:
      archive_write_add_filter_bzip2(writer);
      break;
    case TTarCompression::Xz:
      archive_write_add_filter_xz(writer);
      break;
  }
  Check(archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK, "cannot create " + path);
  for (const TTarEntry& entry : entries) {
    struct archive_entry* header = archive_entry_new();
    archive_entry_copy_pathname(header, entry.Name.c_str());
    archive_entry_set_perm(header, 0644);
    if (entry.Time != 0) archive_entry_set_mtime(header, entry.Time, 0);
    switch (entry.Type) {
      case TTarEntry::File:
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_set_size(header, static_cast<la_int64_t>(entry.Data.size()));
        break;
      case TTarEntry::Folder:
        archive_entry_set_filetype(header, AE_IFDIR);
        break;
      case TTarEntry::Symlink:
        archive_entry_set_filetype(header, AE_IFLNK);
        archive_entry_copy_symlink(header, entry.Target.c_str());
        break;
      case TTarEntry::Hardlink:
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_copy_hardlink(header, entry.Target.c_str());
        break;
      case TTarEntry::Fifo:
        archive_entry_set_filetype(header, AE_IFIFO);
        break;
    }
    if (archive_write_header(writer, header) != ARCHIVE_OK) {
      const char* problem = archive_error_string(writer);
      throw std::runtime_error("cannot add " + entry.Name + ": " + (problem ? problem : "?"));
    }
    if (entry.Type == TTarEntry::File && !entry.Data.empty())
      Check(archive_write_data(writer, entry.Data.data(), entry.Data.size()) ==
                static_cast<la_ssize_t>(entry.Data.size()),
            "cannot write " + entry.Name);
    archive_entry_free(header);
  }
  Check(archive_write_close(writer) == ARCHIVE_OK, "cannot write " + path);
  archive_write_free(writer);
}

void PatchTarSize(const std::string& path, const std::string& name, std::uint64_t size) {
  // ustar headers: 512-byte blocks; the name at 0 (100 bytes), the size at 124 (12 bytes,
  // octal), the checksum at 148 (8 bytes); the data follow in whole blocks.
  constexpr size_t Block = 512, SizeAt = 124, SizeWidth = 12, SumAt = 148, SumWidth = 8;
  std::string bytes = ReadFile(path);
  for (size_t at = 0; at + Block <= bytes.size();) {
    const std::string stored = bytes.substr(at, 100).c_str();
    const std::uint64_t dataSize = std::stoull(bytes.substr(at + SizeAt, SizeWidth), nullptr, 8);
    if (stored == name) {
      char field[SizeWidth + 1];
      std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
      bytes.replace(at + SizeAt, SizeWidth, std::string(field, SizeWidth));
      bytes.replace(at + SumAt, SumWidth, std::string(SumWidth, ' '));
      unsigned sum = 0;
      for (size_t i = 0; i < Block; ++i) sum += static_cast<unsigned char>(bytes[at + i]);
      char checksum[SumWidth];
      std::snprintf(checksum, sizeof checksum, "%06o", sum);
      bytes.replace(at + SumAt, 7, std::string(checksum, 6) + '\0');
      WriteFile(path, bytes);
      return;
    }
    at += Block + (dataSize + Block - 1) / Block * Block;
  }
  throw std::runtime_error(name + " is not in " + path);
}

std::string MemberBytes(const std::string& archive, const std::string& name) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  Check(zip != nullptr, "cannot open " + archive);
  zip_stat_t stat;
  zip_file_t* file = nullptr;
  if (zip_stat(zip, name.c_str(), 0, &stat) == 0) file = zip_fopen(zip, name.c_str(), 0);
  std::string bytes(file != nullptr ? stat.size : 0, '\0');
  const bool read = file != nullptr && zip_fread(file, bytes.data(), bytes.size()) ==
                                           static_cast<zip_int64_t>(bytes.size());
  if (file != nullptr) zip_fclose(file);
  zip_discard(zip);
  Check(read, "cannot read " + name + " of " + archive);
  return bytes;
}

void PatchFirstMember(const std::string& path, THeaderField field, std::uint32_t value) {
  std::string bytes = ReadFile(path);
  Check(bytes.size() >= EndRecordSize && bytes.compare(0, 4, "PK\3\4") == 0,
        path + " does not start with a local header");
  const size_t endRecord = bytes.size() - EndRecordSize;
  Check(bytes.compare(endRecord, 4, "PK\5\6") == 0, path + " has a comment or is zip64");
  const size_t central = Le32(bytes, endRecord + EndRecordDirectoryOffset);
  Check(bytes.compare(central, 4, "PK\1\2") == 0, path + ": no central directory entry");
  PutLe(bytes, field.Local, field.Width, value);
  PutLe(bytes, central + field.Central, field.Width, value);
  WriteFile(path, bytes);
}

void ReplaceBytes(const std::string& path, const std::string& from, const std::string& to) {
  Check(from.size() == to.size() && !from.empty(), "replacement of another length");
  std::string bytes = ReadFile(path);
  size_t count = 0;
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
    ++count;
  }
  Check(count > 0, "nothing to replace in " + path);
  WriteFile(path, bytes);
}

void WriteArchiveWithZipTool(const std::string& path, const std::vector<TZipToolMember>& members) {
  const std::string source = path + ".parts/";
  fs::create_directories(source);
  for (const TZipToolMember& member : members) {
    WriteFile(source + member.Name, member.Data);
    std::vector<std::string> args{"-q", "-j", "-X"};
    args.insert(args.end(), member.Options.begin(), member.Options.end());
    args.push_back(path);
    args.push_back(source + member.Name);
    Check(RunIn(source, "/usr/bin/zip", args) == 0, "zip failed on " + member.Name);
  }
  fs::remove_all(source);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  Check(zip != nullptr, "cannot open " + path);
  for (const TZipToolMember& member : members) {
    zip_stat_t stat;
    const bool found = zip_stat(zip, member.Name.c_str(), 0, &stat) == 0;
    const bool method = found && stat.comp_method == member.Method;
    if (!method) zip_discard(zip);
    Check(method, path + ": " + member.Name + " is not stored with the method asked for");
  }
  zip_discard(zip);
}

void SpoilFirstMember(const std::string& path, TSpoiled how, std::uint32_t size) {
  switch (how) {
    case TSpoiled::Encrypted:
      break;
    case TSpoiled::CrcError:
      PatchFirstMember(path, Crc, 0x12345678);
      break;
    case TSpoiled::SizeLies:
      PatchFirstMember(path, UncompressedSize, size + 100);
      break;
    case TSpoiled::Lzma:
      PatchFirstMember(path, CompressionMethod, MethodLzma);
      break;
  }
}

std::string PaddedCif(double a, std::size_t bytes) {
  std::string text = CifText(a);
  while (text.size() < bytes) text += "# padding that compresses well\n";
  return text;
}

TFileSizeLimit::TFileSizeLimit(std::uint64_t bytes) {
  rlimit old{};
  Check(::getrlimit(RLIMIT_FSIZE, &old) == 0, "getrlimit");
  FOldCurrent = old.rlim_cur;
  FOldMaximum = old.rlim_max;
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{static_cast<rlim_t>(bytes), old.rlim_max};
  Check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
}

TFileSizeLimit::~TFileSizeLimit() {
  // Raising the soft limit back up to the hard one needs no privilege.
  rlimit old{static_cast<rlim_t>(FOldCurrent), static_cast<rlim_t>(FOldMaximum)};
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, FOldHandler);
}

int RunIn(const std::string& folder, const std::string& program,
          const std::vector<std::string>& args) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TProcessResult ListWithTool(const std::string& archive, const std::string& listFile) {
  return RunProgram("pkunzip", {archive, "-@" + listFile});
}

TProcessResult ExtractWithTool(const std::string& archive, const std::string& listFile,
                               const std::string& folder) {
  return RunProgram("pkunzip", {"-e", "-d", "-o", archive, "@" + listFile, folder});
}

std::string ListFileText(const std::vector<std::string>& names, const std::string& lineEnd) {
  std::string text;
  for (const std::string& name : names) text += name + lineEnd;
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  Check(start == text.size(), "text does not end with a line end");
  return lines;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory() || entry.is_symlink())
      files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace karven::test
