// The boxes about single files that a long operation turns into log lines.
#include "platform/frontend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_frontend.h"

namespace karven {
namespace {

TEST(TFileMessages, LogsBoxesAboutTheNamedFileOnlyAndCountsThem) {
  test::TRecordingFrontEnd frontEnd;
  ShowError("before");  // no operation: a box
  {
    TFileMessages messages;
    ShowError("no file named yet");  // a box: it is about no single file
    {
      const TMessageFile about("/data/a.cif");
      ShowError("Cannot evaluate the niggli cell...");
      ShowErrorNoIcon("MsgSODE\n/data/a.cif");  // names the file already
      std::vector<std::string> inner;
      {
        // A nested operation takes the messages of its own files.
        TFileMessages nested([&inner](const std::string& line) { inner.push_back(line); });
        const TMessageFile member("/data/b.zip");
        ShowError("Cannot process zip file!");
        EXPECT_EQ(nested.Count(), 1);
      }
      EXPECT_EQ(inner, std::vector<std::string>{"Cannot process zip file! /data/b.zip"});
      ShowError("again");  // the outer file is named again
      frontEnd.Answers.push_back(TMsgResult::No);
      EXPECT_FALSE(AskQuestion("a question is always asked"));
    }
    ShowError("after the file");  // a box again
    EXPECT_EQ(messages.Count(), 3);
  }
  ShowError("after");
  EXPECT_EQ(frontEnd.Memo,
            (std::vector<std::string>{"Cannot evaluate the niggli cell... /data/a.cif",
                                      "MsgSODE /data/a.cif", "again /data/a.cif"}));
  EXPECT_EQ(frontEnd.MessageTexts(),
            (std::vector<std::string>{"before", "no file named yet", "a question is always asked",
                                      "after the file", "after"}));
}

}  // namespace
}  // namespace karven
