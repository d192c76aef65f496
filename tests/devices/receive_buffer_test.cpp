/*
 * Checks ReceiveBuffer and the record-shape checks. END counts only as a whole line of its own,
 * even when its letters arrive in separate appended chunks. append refuses input past the buffer's
 * line or byte limit. An answer passes as records when it is empty or every non-empty line is a
 * comma line with a leading number and enough fields.
 */
#include "devices/receive_buffer.h"

#include <gtest/gtest.h>

using namespace vantrel::tiltrak;

namespace {

// Bare END without a line end still counts. LF-only line ends work too. END inside other text, or
// followed by more characters, does not.
TEST(ReceiveBuffer, EndMarkerIsALineOfItsOwnFoundAcrossChunks) {
  struct Case {
    std::vector<QByteArray> chunks;
    bool end;
  } cases[] = {
      {{"END"}, true},
      {{"1,P,a,b,c,d,e,f\r\nEN", "D\r\n"}, true},
      {{"1,P,a,b,c,d,e,f\r\nE", "N", "D"}, true},
      {{"xxENDxx\r\n"}, false},
      {{"BLENDED\r\n", "END_"}, false},
      {{"1,P\nEND\n"}, true},
  };
  for (const Case& c : cases) {
    ReceiveBuffer b;
    for (const QByteArray& chunk : c.chunks) ASSERT_TRUE(b.append(chunk));
    EXPECT_EQ(b.hasEnd(), c.end) << c.chunks.front().toStdString();
  }
}

TEST(ReceiveBuffer, RefusesWhatPassesItsLimits) {
  ReceiveBuffer b;
  const QByteArray line(100, 'x');
  int taken = 0;
  while (b.append(line + "\r\n")) ++taken;
  // Each 102-byte line is accepted until kReceiveLineLimit lines are held, so the loop stops at
  // the first refusal.
  EXPECT_EQ(taken, kReceiveLineLimit);
  ReceiveBuffer wide;
  // A single chunk one byte over kReceiveByteLimit is refused whole, and nothing of it is kept.
  EXPECT_FALSE(wide.append(QByteArray(kReceiveByteLimit + 1, 'y')));
  EXPECT_TRUE(wide.isEmpty());
}

TEST(ReceiveBuffer, AnswersMadeOfRecords) {
  EXPECT_TRUE(answerLooksLikeRecords("1,P,N30E,45E,3,0,,2008/02/28 10:15:30,1\r\n\r\n"));
  EXPECT_TRUE(answerLooksLikeRecords(""));
  EXPECT_FALSE(answerLooksLikeRecords("AT+OK READY\r\n"));
  EXPECT_FALSE(answerLooksLikeRecords("x1,P,a,b,c,d,e,f\r\n"));
  EXPECT_FALSE(answerLooksLikeRecords("1,P,a,b,c\r\n"));
  EXPECT_TRUE(looksLikeRecord(QStringLiteral(" 12 ,L,a,b,c,d,e,f")));
}

}  // namespace
