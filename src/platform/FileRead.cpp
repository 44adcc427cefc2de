/*
 * Both readers run ReadChunks and differ only in how they treat its result; TMappedFile owns one
 * mapping from MapWholeFile and gives it back through Unmap, once, also after moves.
 */
#include "FileRead.h"

#include "Errors.h"

#include <utility>

namespace platform {

bool ReadFileChunks(std::string_view path, const std::function<void(std::string_view)>& chunk) {
  bool opened = false;
  // The error code is dropped, so a read that breaks off midway still returns true, after the
  // chunks that came.
  ReadChunks(path, chunk, opened);
  return opened;
}

void ReadFileWhole(std::string_view path, const std::function<void(std::string_view)>& chunk) {
  bool opened = false;
  if (const int error = ReadChunks(path, chunk, opened))
    RaiseLastOSError(error);
}

TMappedFile::TMappedFile(std::string_view path) {
  FMapped = MapWholeFile(path, FData, FSize);
  if (!FMapped) {
    FData = nullptr;
    FSize = 0;
  }
}

TMappedFile::~TMappedFile() {
  Unmap();
}

void TMappedFile::Unmap() {
  // An empty file maps with null data, so there is nothing to hand back.
  if (FData)
    UnmapWholeFile(FData, FSize);
  FData = nullptr;
  FSize = 0;
  FMapped = false;
}

TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FMapped(std::exchange(other.FMapped, false)) {}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMapped = std::exchange(other.FMapped, false);
  }
  return *this;
}

} // namespace platform
