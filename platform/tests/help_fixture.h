#pragma once
// A small help file for tests: three topics, contents, an index with one keyword on
// two topics, context numbers 10 and 20, and a popup text file.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/help_file.h"

namespace mdv::platform::testing {

inline HelpFileSource SampleHelpSource() {
  HelpFileSource s;
  s.title = "Guida di prova";
  s.default_topic = "/index.htm";
  s.contents_file = "/toc.hhc";
  s.index_file = "/index.hhk";
  s.files = {
      {"/index.htm", "<html><head><title>Start</title></head><body>Welcome to the "
                     "terrain models.</body></html>"},
      {"/contours.htm", "<html><head><title>Contour lines</title></head><body>Contours "
                        "join points of equal elevation. Contour &amp; grid.</body></html>"},
      {"/sub/tin.htm", "<html><head><title>Triangulation</title></head><body>The TIN "
                       "joins points; contours follow its triangles. Citt\xc3\xa0</body></html>"},
      {"/toc.hhc",
       "<html><body><UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
       "value=\"Start\"><param name=\"Local\" value=\"index.htm\"></OBJECT><UL><LI><OBJECT "
       "type=\"text/sitemap\"><param name=\"Name\" value=\"Contours &amp; TIN\"><param "
       "name=\"Local\" value=\"contours.htm\"></OBJECT></UL><LI><OBJECT "
       "type=\"text/sitemap\"><param name=\"Name\" value=\"TIN\"><param name=\"Local\" "
       "value=\"sub/tin.htm\"></OBJECT></UL></body></html>"},
      {"/index.hhk",
       "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"contour\">"
       "<param name=\"Name\" value=\"Contour lines\"><param name=\"Local\" "
       "value=\"contours.htm\"><param name=\"Name\" value=\"TIN\"><param name=\"Local\" "
       "value=\"sub/tin.htm\"></OBJECT><LI><OBJECT type=\"text/sitemap\"><param "
       "name=\"Name\" value=\"triangle\"><param name=\"Local\" value=\"sub/tin.htm\">"
       "</OBJECT></UL>"},
      {"/cshelp.txt", ".topic 5\r\nFirst popup.\r\n.topic 6\r\nSecond popup\r\non two lines.\r\n"},
  };
  s.contexts = {{10, "/contours.htm"}, {20, "sub/tin.htm"}};
  return s;
}

// A file in the temporary folder named after the test and the process, removed at the end.
class TempHelpFile {
 public:
  explicit TempHelpFile(const std::string& name, const HelpFileSource& source = SampleHelpSource())
      : path_(std::string(::testing::TempDir()) + name + "-" + std::to_string(::getpid()) +
              ".chm") {
    std::string problem;
    if (!WriteHelpFile(path_, source, &problem)) ADD_FAILURE() << problem;
  }
  ~TempHelpFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace mdv::platform::testing
