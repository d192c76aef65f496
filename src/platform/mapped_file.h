#pragma once
// A file's bytes mapped read-only into memory. What is read are the system's own cached
// pages of the file, brought in only where they are touched: no copy, no fresh memory. A
// file cut shorter by another program while it is mapped would stop the program (SIGBUS)
// at the next read past its new end; a handler installed with the first mapping puts zero
// bytes there instead, and the mapping tells that it was cut. The file stays open beside
// its mapping, so scattered parts of it can also be copied out by `readAt`.
#include <QString>

#include <memory>

namespace vantrel {

class MappedFile {
 public:
  // The whole file mapped; null (and `error`) when it cannot be opened, is empty or cannot
  // be mapped.
  static std::shared_ptr<const MappedFile> open(const QString& path, QString* error = nullptr);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const { return data_; }
  qint64 size() const { return size_; }
  // The file was cut shorter while mapped: what lay past its new end reads as zeros.
  bool wasCut() const;
  // Copies `length` bytes at `offset` (inside the mapped size) into `to`, as the mapping
  // would show them: bytes past a new end of the file are zeros, and the file counts as cut.
  // Touching a mapping a row at a time maps the pages around each row as well; for rows far
  // apart that costs the system several times the copy.
  void readAt(qint64 offset, unsigned char* to, qint64 length) const;

 private:
  MappedFile(const unsigned char* data, qint64 size, qint64 mapped, int guard, int fd)
      : data_(data), size_(size), mapped_(mapped), guard_(guard), fd_(fd) {}
  const unsigned char* data_;
  qint64 size_;
  qint64 mapped_;  // the mapping's length, whole pages
  int guard_;      // the handler's entry for the mapping
  int fd_;         // the file the mapping was made from
};

}  // namespace vantrel
