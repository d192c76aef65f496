// The linked drive, folder and file lists of the settings panels, and the buttons that
// create and delete point-registration files in <data folder>/chisou_men.
#include "shell/frm_main.h"

#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "points/point_file_keeper.h"
#include "platform/prompter.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

void frm_main::Drive6_Change() {
  Dir10->setPath(Drive6->drive());
  Drive4->setDrive(Drive6->drive());
}

void frm_main::Dir10_Change() {
  Dir4->setPath(Dir10->path());
  File11->setPattern(QStringLiteral("*.csv"));
}

void frm_main::Drive4_Change() { Dir4->setPath(Drive4->drive()); }

void frm_main::Dir4_Change() {
  if (File11->setPath(findCaseInsensitive(Dir4->path(), QStringLiteral("chisou_men")))) return;
  // No usable chisou_men: the list shows the empty dummy folder.
  File11->setPattern(QStringLiteral("*.XYZ"));
  if (!File11->setPath(findCaseInsensitive(programFolder(), QStringLiteral("DUMMY")))) File11->clear();
}

void frm_main::Drive3_Change() { Dir3->setPath(Drive3->drive()); }

void frm_main::Dir3_Change() {
  File4->setPath(Dir3->path());
  File4->setPattern(QStringLiteral("*.*"));
}

void frm_main::Command44_Click() {
  const QString name = Text4->text();
  if (name.trimmed().isEmpty()) return;
  const bool jp = japanese();
  const QString file = name + QStringLiteral(".csv");
  // The name becomes one file of chisou_men, never a path elsewhere.
  if (!isSafeComponent(file) || name.contains(QLatin1Char(':'))) {
    prompter().message(jp ? QStringLiteral("ファイル名に使えない文字が含まれています: ") + name
                          : QStringLiteral("This name cannot be used as a file name: ") + name,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // settei.ini names the file in use in code page 932: a name it cannot hold could never
  // be chosen.
  if (const QString unfit = cp932Unfit(name); !unfit.isEmpty()) {
    prompter().message(cp932Refusal(name, unfit, !jp), QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  if (jp) prompter().message(QStringLiteral("地点登録ファイルは,[地形図フォルダ」内の[chisou_men]の中に作成されます。"));
  if (programState().english()) prompter().message(QStringLiteral("Position File make in [chisou_men] Folder"));
  const QString folder = findCaseInsensitive(Dir4->path(), QStringLiteral("chisou_men"));
  makeFolders(folder);
  // An existing file of that name (in any case) keeps its records unless the user agrees.
  QString target = joinPath(folder, file);
  const QString existing = findCaseInsensitive(folder, file);
  if (QFileInfo::exists(existing)) {
    target = existing;
    const MsgAnswer a = prompter().message(
        jp ? QStringLiteral("%1 は既にあります。空のファイルで置き換えると登録済みの地点は失われます。置き換えますか。")
                 .arg(QFileInfo(existing).fileName())
           : QStringLiteral("%1 exists already. Replacing it by an empty file loses its points. Replace it?")
                 .arg(QFileInfo(existing).fileName()),
        QString(), MsgButtons::YesNo, MsgIcon::Question);
    if (a != MsgAnswer::Yes) return;
  }
  // A new or emptied point file goes through the keeper, which also empties its copy in csv.
  const KeeperResult made = replacePointFile(target, {});
  if (made.failed) {
    prompter().message((jp ? QStringLiteral("ファイルを作成できませんでした: ") : QStringLiteral("The file could not be created: ")) +
                           made.error,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
  }
  if (!File11->setPath(folder)) File11->clear();
}

void frm_main::Command45_Click() {
  const ProgramState& st = programState();
  QString question;
  if (st.japanese()) question = QStringLiteral("ファイルを削除すると復活はできません。削除を実行しますか。");
  if (st.english()) question = QStringLiteral("If yuou delete file then you can not revival this file.  Do it?");
  const MsgAnswer a = prompter().message(question, QString(), MsgButtons::OkCancel, MsgIcon::Question);
  if (a == MsgAnswer::Cancel) return;
  const QString inUseFolder = QDir::cleanPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")));
  QString deletedInUse;
  for (const QString& name : File11->selectedNames()) {
    const QString path = joinPath(File11->path(), name);
    if (!QFile::remove(path)) continue;
    if (!st.point_file.isEmpty() && name.compare(st.point_file, Qt::CaseInsensitive) == 0 &&
        QDir::cleanPath(File11->path()) == inUseFolder)
      deletedInUse = name;
  }
  File11->refresh();
  if (deletedInUse.isEmpty()) return;
  // The file in use is gone: nothing may be saved into it (or created again under its name)
  // until another file is chosen.
  ProgramState& state = programState();
  state.point_file.clear();
  state.point_file_path.clear();
  selected_point_file_count = 0;
  prompter().message(japanese() ? QStringLiteral("使用中の地点登録ファイル %1 を削除しました。別のファイルを選んで基本設定を保存して下さい。")
                                      .arg(deletedInUse)
                                : QStringLiteral("The point file in use, %1, was deleted. Choose another point file and "
                                                 "save the basic settings.")
                                      .arg(deletedInUse),
                     QString(), MsgButtons::Ok, MsgIcon::Information);
}

}  // namespace vantrel
