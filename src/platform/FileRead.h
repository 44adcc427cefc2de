#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace platform {

// Reads the file at `path` from start to end, handing each chunk to `chunk` as it arrives; false
// when it cannot be opened (a read error ends it early).
bool ReadFileChunks(std::string_view path, const std::function<void(std::string_view)>& chunk);

// The same, for a reader that must have every byte: raises the system's error when the file
// cannot be opened or read to its end.
void ReadFileWhole(std::string_view path, const std::function<void(std::string_view)>& chunk);

// The system's side of both: 0 when the whole file was read, otherwise the system's error code;
// `opened` says whether the file was opened at all.
int ReadChunks(std::string_view path, const std::function<void(std::string_view)>& chunk,
               bool& opened);
// The system's side of TMappedFile: false when the file cannot be opened or mapped; `data` stays
// null for an empty file.
bool MapWholeFile(std::string_view path, const void*& data, std::size_t& size);
void UnmapWholeFile(const void* data, std::size_t size);

// A file's bytes mapped into memory, read-only: the system brings them in as they are read,
// many pages at a time, and nothing is copied. For files that are replaced by renaming a new
// one over them, never rewritten in place (a file cut short under a mapping faults its reader).
class TMappedFile {
public:
  TMappedFile() = default;
  // Nothing mapped (Mapped() false) when the file cannot be opened or mapped.
  explicit TMappedFile(std::string_view path);
  ~TMappedFile();
  TMappedFile(TMappedFile&& other) noexcept;
  TMappedFile& operator=(TMappedFile&& other) noexcept;
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  bool Mapped() const { return FMapped; }
  std::string_view View() const { return {static_cast<const char*>(FData), FSize}; }

private:
  void Unmap();

  const void* FData = nullptr;
  std::size_t FSize = 0;
  bool FMapped = false;
};

} // namespace platform
