#pragma once
// A file's bytes mapped read-only into memory. What is read are the system's own cached
// pages of the file, brought in only where they are touched: no copy, no fresh memory. A
// file cut shorter by another program while it is mapped would stop the program (SIGBUS)
// at the next read past its new end; a handler installed with the first mapping puts zero
// bytes there instead, and the mapping tells that it was cut.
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

 private:
  MappedFile(const unsigned char* data, qint64 size, qint64 mapped, int guard)
      : data_(data), size_(size), mapped_(mapped), guard_(guard) {}
  const unsigned char* data_;
  qint64 size_;
  qint64 mapped_;  // the mapping's length, whole pages
  int guard_;      // the handler's entry for the mapping
};

}  // namespace vantrel
