#include "shell/program_info.h"

#include <cstdio>
#include <string_view>

#ifndef VANTREL_VERSION
#error "the build passes VANTREL_VERSION"
#endif

namespace vantrel {
namespace {

void print(FILE* to, const QString& text) {
  const QByteArray b = text.toUtf8();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fflush(to);
}

}  // namespace

QString programVersion() { return QStringLiteral(VANTREL_VERSION); }

QString programLicence(bool english) {
  return english ? QStringLiteral("Copyright © 2026 The Vantrel developers. All rights reserved.\n"
                                  "Proprietary software: use and copying as agreed with the developers.")
                 : QStringLiteral("Copyright © 2026 The Vantrel developers. All rights reserved.\n"
                                  "プロプライエタリ・ソフトウェアです。利用と複製は開発者との取り決めに従います。");
}

namespace {

// The synopsis, the same in both languages: each line after the first is indented to stand
// under the first's "vantrel".
QString synopsis(const QString& firstLine, int indent) {
  static const char* const kLines[] = {
    "vantrel export-gis --data-folder DIR [--points NAME]... [--all] [--datum tokyo|jgd2000]",
    "                   -o OUT.gpkg|OUT.shp [--project] [--overwrite]",
    "vantrel export-gis --data-folder DIR [--points NAME]... [--all] --field-package OUTDIR [--overwrite]",
    "vantrel import-gis --data-folder DIR --points NAME IN.gpkg [--dry-run]",
    "                   [--on-conflict keep-program|take-gis] [--delete-missing] [--numbering date|sheet]",
    "vantrel export-sheets --data-folder DIR [--datum tokyo|jgd2000] -o OUTDIR [--overwrite]",
    "vantrel stereonet [--net equal-area|equal-angle] [--points FILE.csv]... [--records FILE.csv]...",
    "                  [FILE.txt]... [--lineations FILE.txt]... [--north true|magnetic]",
    "                  [--domain stratum=NAME|target=NAME]... [--unfold STRIKE/DIP] [--rotate T/P/A]...",
    "                  [--show WHAT,...] [--contours LEVELS|auto] [--count kamb|area] [--kamb-sigma S]",
    "                  [--smooth exponential] [--density poles|lineations] [--density-source N]",
    "                  [-o OUT.png|svg|pdf] [--stats] [--fabric]",
    "                  [--stats-csv OUT.csv]",
    "vantrel --help | --version",
  };
  QString text = firstLine + QLatin1Char('\n');
  for (const char* line : kLines) text += QString(indent, QLatin1Char(' ')) + QLatin1String(line) + QLatin1Char('\n');
  return text;
}

}  // namespace

QString commandLineHelp(bool english) {
  if (english)
    return synopsis(QStringLiteral("Usage: vantrel [FILE]"), 7) + QStringLiteral(
        "\n"
        "Without a command, the map window starts. FILE is a point file (DATA/chisou_men/NAME.csv: its data\n"
        "folder and the file become the basic settings) or a stereonet plot file (shown in the stereonet\n"
        "window). When a copy of the program already runs for the same program folder, the file opens there.\n"
        "\n"
        "export-gis   writes survey points for a GIS, without a window\n"
        "  --data-folder DIR    the data folder (the one holding chisou_men/)\n"
        "  --points NAME        a point file chisou_men/NAME.csv; may be given again\n"
        "  --all                every point file of the data folder\n"
        "  --datum tokyo|jgd2000  the datum written; the points are converted to it (default: the basic\n"
        "                       settings')\n"
        "  -o OUT.gpkg|OUT.shp  the GeoPackage, or the shapefile, to write\n"
        "  --project            also a QGIS project OUT.qgz, with the sheets as GeoTIFFs (GeoPackage only)\n"
        "  --overwrite          replace an output that exists\n"
        "  --field-package OUTDIR  the folder for QField: survey.qgz, survey.gpkg with editable layers and\n"
        "                       forms, the sheets in survey_sheets/, in the survey's own datum\n"
        "  Exit status: 0 all written; 3 written, but records left out or written without an attitude\n"
        "  (named on standard error); 2 nothing written.\n"
        "\n"
        "import-gis   brings a GeoPackage of the folder for QField, edited in QField or QGIS, back into\n"
        "             the point files, without a window\n"
        "  --data-folder DIR    the data folder\n"
        "  --points NAME        the point file chisou_men/NAME.csv new points go into\n"
        "  --dry-run            print what would change and change nothing\n"
        "  --on-conflict keep-program|take-gis  a point changed in the program and in the GIS (without it:\n"
        "                       left as it is and named)\n"
        "  --delete-missing     remove the points deleted in the GIS (without it: listed only)\n"
        "  --numbering date|sheet  registration numbers of new points by date (default) or sheet code\n"
        "  Exit status: 0 imported; 3 imported, but something named on standard error; 2 nothing imported.\n"
        "\n"
        "export-sheets  writes the registered sheets of the data folder as GeoTIFFs into OUTDIR\n"
        "\n"
        "stereonet    draws a stereonet picture or prints its statistics, without a window\n"
        "  --net equal-area|equal-angle  the projection (default equal-area)\n"
        "  --points FILE.csv    the attitudes of a point file; may be given again\n"
        "  --records FILE.csv   the attitudes of a clinometer record file; may be given again\n"
        "  FILE.txt             a stereonet plot file\n"
        "  --lineations FILE.txt  a stereonet plot file read as trend/plunge\n"
        "  --north true|magnetic  true north as the map draws (default), or every attitude as measured\n"
        "  --domain stratum=NAME|target=NAME  only those points of the point files; each a source of its own\n"
        "  --unfold STRIKE/DIP  every datum turned about the bed's strike until the bed lies flat\n"
        "  --rotate T/P/A       every datum turned A degrees about the axis T/P (right-hand rule)\n"
        "  --show WHAT,...      any of poles, planes, lineations, contours, rose, stats, beta\n"
        "  --contours LEVELS|auto  labelled contour lines at these levels (\"2,4,6\")\n"
        "  --count kamb|area    density by Kamb counting in sigmas (default), or by 1 % area counting in\n"
        "                       percent of the data per 1 % of the net\n"
        "  --kamb-sigma S       the Kamb counting cone in sigmas (default 3)\n"
        "  --smooth exponential  smoothed (exponential) Kamb counting\n"
        "  --density poles|lineations  what the density shows (default poles)\n"
        "  --density-source N   the density and the rose of the Nth source (default: the first with data)\n"
        "  -o OUT.png|svg|pdf   the picture to write\n"
        "  --stats              print, per source and kind, the count, Fisher mean, a95, k and eigenvectors\n"
        "  --fabric             with --stats: S2, Woodcock K and C, Vollmer P, G and R\n"
        "  --stats-csv OUT.csv  the statistics written as CSV\n"
        "\n"
        "  -h, --help           this text\n"
        "  --version            the program's version\n"
        "\n"
        "Environment: VANTREL_HOME names the program folder (settings, reference data); without it the\n"
        "installed program uses $XDG_DATA_HOME/vantrel. The clinometer simulator and the 3D modeller\n"
        "stand-in are the programs vantrel-tiltrak-simulator and vantrel-make3d-stand-in.\n");
  return synopsis(QStringLiteral("使い方: vantrel [ファイル]"), 8) + QStringLiteral(
      "\n"
      "コマンドなしで地図の画面が開きます。ファイルには地点登録ファイル (データフォルダ/chisou_men/名前.csv:\n"
      "そのデータフォルダとファイルを基本設定にします) か、ステレオネット解析用ファイル (ステレオネットの\n"
      "画面に出します) を指定します。同じプログラムフォルダで動いているものがあれば、そちらで開きます。\n"
      "\n"
      "export-gis   画面を出さずに観察地点を GIS 用に書き出します\n"
      "  --data-folder DIR    データフォルダ (chisou_men/ のあるフォルダ)\n"
      "  --points NAME        地点登録ファイル chisou_men/NAME.csv (繰り返し指定できます)\n"
      "  --all                データフォルダのすべての地点登録ファイル\n"
      "  --datum tokyo|jgd2000  書き出す測地系。地点をこの測地系に変換します (既定は基本設定のもの)\n"
      "  -o OUT.gpkg|OUT.shp  書き出す GeoPackage またはシェープファイル\n"
      "  --project            QGIS のプロジェクト OUT.qgz と、図葉の GeoTIFF も書き出します (GeoPackage のみ)\n"
      "  --overwrite          出力先にあるファイルを置き換えます\n"
      "  --field-package OUTDIR  QField 用のフォルダ: survey.qgz、編集できるレイヤーと入力フォームの\n"
      "                       survey.gpkg、survey_sheets/ の図葉 (調査の測地系のまま)\n"
      "  終了状態: 0 すべて書き出し; 3 書き出したが、除いた記録か姿勢を空にした記録がある (標準エラーに\n"
      "  出します); 2 何も書き出さず\n"
      "\n"
      "import-gis   QField や QGIS で編集した野外用の GeoPackage を、画面を出さずに地点登録ファイルに取り込みます\n"
      "  --data-folder DIR    データフォルダ\n"
      "  --points NAME        新しい点を入れる地点登録ファイル chisou_men/NAME.csv\n"
      "  --dry-run            変わる内容を出すだけで、何も変えません\n"
      "  --on-conflict keep-program|take-gis  プログラムと GIS の両方で変わった点 (指定なし: そのまま残して\n"
      "                       名前を出します)\n"
      "  --delete-missing     GIS で削除された点を削除します (指定なし: 一覧に出すだけ)\n"
      "  --numbering date|sheet  新しい点の登録番号: 日付 (既定) か図葉コード\n"
      "  終了状態: 0 取り込み; 3 取り込んだが、標準エラーに出したものがある; 2 何も取り込まず\n"
      "\n"
      "export-sheets  データフォルダの登録済みの図葉を GeoTIFF として OUTDIR に書き出します\n"
      "\n"
      "stereonet    画面を出さずにステレオネットを描くか、統計を出します\n"
      "  --net equal-area|equal-angle  投影 (既定は equal-area)\n"
      "  --points FILE.csv    地点登録ファイルの走向傾斜 (繰り返し指定できます)\n"
      "  --records FILE.csv   クリノメーター記録ファイルの走向傾斜 (繰り返し指定できます)\n"
      "  FILE.txt             ステレオネット解析用ファイル\n"
      "  --lineations FILE.txt  トレンド/プランジとして読むステレオネット解析用ファイル\n"
      "  --north true|magnetic  地図と同じ真北 (既定)、または測ったまま\n"
      "  --domain stratum=NAME|target=NAME  地点登録ファイルのその地層面か計測対象の点のみ (それぞれ別のデータ元)\n"
      "  --unfold STRIKE/DIP  その層理が水平になるまで、走向の回りにすべてのデータを回転します\n"
      "  --rotate T/P/A       軸 T/P の回りにすべてのデータを A 度回転します (右ねじの向き)\n"
      "  --show WHAT,...      poles, planes, lineations, contours, rose, stats, beta から描くもの\n"
      "  --contours LEVELS|auto  この値 (\"2,4,6\") の等密度線を値付きで描きます\n"
      "  --count kamb|area    密度をカム法 (σ、既定) か 1%面積法 (ネットの 1% 当たりのデータの %) で数えます\n"
      "  --kamb-sigma S       カム法の計数円の大きさ (σ、既定 3)\n"
      "  --smooth exponential  指数平滑したカム法\n"
      "  --density poles|lineations  密度を取るもの (既定は極)\n"
      "  --density-source N   密度とローズを描くデータ元の番号 (既定はデータのある最初のもの)\n"
      "  -o OUT.png|svg|pdf   書き出す図\n"
      "  --stats              データ元と種類ごとに数、Fisher 平均、a95、k、固有ベクトルを出します\n"
      "  --fabric             --stats に S2、Woodcock の K と C、Vollmer の P, G, R を加えます\n"
      "  --stats-csv OUT.csv  統計を CSV で書き出します\n"
      "\n"
      "  -h, --help           この説明\n"
      "  --version            プログラムの版\n"
      "\n"
      "環境変数: VANTREL_HOME でプログラムフォルダ (設定、参照データ) を指定します。指定がなければ\n"
      "インストールしたプログラムは $XDG_DATA_HOME/vantrel を使います。クリノメーターのシミュレーターと\n"
      "3D モデラーの代役はプログラム vantrel-tiltrak-simulator と vantrel-make3d-stand-in です。\n");
}

std::optional<int> runInfoOption(int argc, char** argv, bool english) {
  if (argc < 2) return std::nullopt;
  const std::string_view a = argv[1];
  if (a == "--version") {
    print(stdout, QStringLiteral("vantrel %1\n").arg(programVersion()));
    return 0;
  }
  if (a == "--help" || a == "-h") {
    print(stdout, commandLineHelp(english));
    return 0;
  }
  return std::nullopt;
}

std::optional<int> refuseUnknownOption(const QString& argument, bool english) {
  if (!argument.startsWith(QLatin1Char('-'))) return std::nullopt;
  print(stderr, english ? QStringLiteral("vantrel: unknown option: %1\nSee vantrel --help.\n").arg(argument)
                        : QStringLiteral("vantrel: 知らないオプションです: %1\nvantrel --help を見て下さい。\n").arg(argument));
  return 2;
}

}  // namespace vantrel
