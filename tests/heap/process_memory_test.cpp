// The allocator settings and warm-up the program starts with. Always built without the
// sanitizers, whose allocator replaces the one tuned here (a program of its own).
#include "platform/process_memory.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

constexpr size_t kMiB = 1u << 20;

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

size_t residentBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toULongLong() * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// A block the compiler may not take out with its free (an unused malloc may go).
void* taken(size_t bytes) {
  void* block = std::malloc(bytes);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// Faults on touching every page of a fresh block of `bytes`, the block freed after.
long faultsOfTouching(size_t bytes) {
  char* block = static_cast<char*>(taken(bytes));
  EXPECT_NE(block, nullptr);
  if (!block) return -1;
  const long before = minorFaults();
  for (size_t i = 0; i < bytes; i += 4096) static_cast<volatile char*>(block)[i] = 1;
  const long faults = minorFaults() - before;
  std::free(block);
  return faults;
}

class ProcessMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keepFreedMemory(); }
};

bool hugePagesOnRequest() {
  QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
  return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

// First, while the reserve is as the settings left it (the tests below trim it away).
TEST_F(ProcessMemory, TheHeapsFirstAllocationsFaultIn2MiBAtATime) {
  if (!hugePagesOnRequest()) GTEST_SKIP() << "the system makes no 2 MiB pages";
  // 40 MiB in pieces, as tables and labels take it: past the range the heap began in and
  // past where a second reserved block would have begun. A 2 MiB range with a block's
  // header in place would be faulted in 4 KiB at a time: 512 faults for that range alone.
  constexpr size_t kPiece = 256 * 1024, kPieces = 160;
  std::vector<char*> pieces;
  const long before = minorFaults();
  for (size_t i = 0; i < kPieces; ++i) {
    pieces.push_back(static_cast<char*>(taken(kPiece)));
    ASSERT_NE(pieces.back(), nullptr);
    for (size_t at = 0; at < kPiece; at += 4096) static_cast<volatile char*>(pieces.back())[at] = 1;
  }
  const long faults = minorFaults() - before;
  for (char* p : pieces) std::free(p);
  EXPECT_LT(faults, 200) << "10,240 pages touched";
}

TEST_F(ProcessMemory, ABlockFreedAndTakenAgainCostsNoFreshPages) {
  // With the allocator's defaults a 20 MiB block is a mapping of its own, unmapped on free:
  // the second block would fault in all its 5,120 pages again.
  faultsOfTouching(20 * kMiB);
  EXPECT_LT(faultsOfTouching(20 * kMiB), 100);
}

// The next two start from a heap with no free top (the reserve given back), where the
// allocator chooses between growing the heap and a mapping of the block's own.
TEST_F(ProcessMemory, ABlockUpTo32MiBComesFromTheHeap) {
  malloc_trim(0);
  const size_t mappedBefore = mallinfo2().hblks;
  void* block = taken(30 * kMiB);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore);
  std::free(block);
}

TEST_F(ProcessMemory, APictureBeyond32MiBStillGoesBack) {
  malloc_trim(0);
  const size_t mappedBefore = mallinfo2().hblks;
  void* picture = taken(40 * kMiB);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
  std::free(picture);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore);
}

TEST_F(ProcessMemory, TheHeapKeepsWhatIsFreedAtItsTop) {
  // 90 MiB freed at the top: the allocator's own adjustment would give back all above 64.
  malloc_trim(0);
  void* blocks[3];
  for (void*& b : blocks) {
    b = taken(30 * kMiB);
    std::memset(b, 1, 30 * kMiB);
  }
  for (void* b : blocks) std::free(b);
  EXPECT_GE(mallinfo2().fordblks, 90 * kMiB) << "trimmed back to the system";
}

TEST_F(ProcessMemory, WarmingFaultsIn30MiBAndKeepsThem) {
  // Free pages other tests left resident would be warmed again without growing the set.
  malloc_trim(0);
  const size_t before = residentBytes();
  warmHeap();
  EXPECT_GE(residentBytes(), before + 25 * kMiB);
  EXPECT_GE(mallinfo2().fordblks, 30 * kMiB);
  EXPECT_LT(faultsOfTouching(28 * kMiB), 100) << "the next allocations use the warmed pages";
}

TEST_F(ProcessMemory, WarmingBesideFaultsInOnAnotherThread) {
  malloc_trim(0);
  const size_t before = residentBytes();
  std::function<void()> warming = heapWarming();
  ASSERT_TRUE(warming);
  EXPECT_LT(residentBytes(), before + 5 * kMiB) << "nothing is faulted in before the work runs";
  std::jthread other(warming);
  EXPECT_TRUE(test::waitUntil([&] { return residentBytes() >= before + 25 * kMiB; }, test::Work::Window));
  other.join();
}

TEST_F(ProcessMemory, WhatTheCallerTakesWhileWarmingBesideUsesTheWarmedPages) {
  // A save made at the first idle moment, while the other thread still faults the pages in,
  // must not be pushed onto fresh pages above a block the warming holds.
  malloc_trim(0);
  const size_t before = residentBytes();
  std::function<void()> warming = heapWarming();
  ASSERT_TRUE(warming);
  std::jthread other(warming);
  EXPECT_GE(mallinfo2().fordblks, 30 * kMiB) << "the warmed range is free for the caller at once";
  char* block = static_cast<char*>(taken(28 * kMiB));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 28 * kMiB);
  EXPECT_TRUE(test::waitUntil([&] { return residentBytes() >= before + 29 * kMiB; }, test::Work::Window));
  EXPECT_LT(residentBytes(), before + 40 * kMiB) << "the caller's block and the warmed range are the same pages";
  other.join();
  std::free(block);
}

}  // namespace
}  // namespace vantrel
