#pragma once
// Sends the survey points of the current point file to the field terminal's card: one card
// point file of eight lines per named point in the card's chisou folder.
#include "pda/sd_card.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::pda {

// Fields a point line is split into for the card.
constexpr int kTransferFields = 50;

// The card file of one point line: its name ("<no>.csv") and its eight lines. nullopt when
// the line gives no file (no name, or a name without "_").
struct CardPointFile {
  QString name;  // <no>, the file name without ".csv"
  QStringList lines;
};
std::optional<CardPointFile> cardPointFile(const QString& pointLine);

// A value of degrees x 100000 as arc-seconds in the card's number form (".04428", "2.5").
QString cardSeconds(const QString& field);

struct TransferResult {
  enum class Outcome {
    NoPointFile,     // the point file is missing or empty
    NothingWritten,  // no line gave a card file
    Written,         // every card file was written
    Failed,          // a file could not be written: the transfer stopped there
  };
  Outcome outcome = Outcome::NoPointFile;
  int written = 0;
  int unsafeNames = 0;    // names that are not one plain file name, passed over
  QStringList unsafe;     // those names, as read
  QStringList undecodable;  // lines that are no text, not transferred, each named with file and line
  QString error;          // for Failed: the file and the reason
};

// Writes a card file for each line of `pointFile` into <card>/chisou, creating the
// folder when missing. Stops at the first file that cannot be written; the files written
// before it are whole, and the failed one keeps its earlier content.
TransferResult transferPoints(const QString& pointFile, const PdaDataSet& card, CardWriter& writer);

// The message the user is shown for a result.
QString transferMessage(const TransferResult& r);

}  // namespace vantrel::pda
