#pragma once
// `vantrel stereonet [--net equal-area|equal-angle] [--points FILE.csv]... [--records FILE.csv]...
// [FILE.txt]... [-o OUT.png|svg|pdf] [--stats]`: the stereonet without a window, for reports
// and scripts. argv[1] is "stereonet". Needs no display.
namespace vantrel::stereonet {

int runStereonetCommand(int argc, char** argv);

}  // namespace vantrel::stereonet
