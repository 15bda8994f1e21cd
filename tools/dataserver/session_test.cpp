// Answers as the system's own transport takes them off the wire.
#include "dataserver/session.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/text.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {
namespace {

using markupworks::GXMLProc;

std::string DownloadRequest(std::string_view file) {
  return "<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"" + std::string(file) +
         "\"/></QUERY>";
}

// The wrapped answer cut as text: the part between the opening tag's line
// and the last "</", out of its CDATA sections, the sections joined.
std::string CutFromWrapper(std::string answer) {
  answer = answer.substr(answer.find(">\n") + 2);
  answer = answer.substr(0, answer.rfind("</"));
  answer = answer.substr(std::string_view("<![CDATA[").size());
  answer = answer.substr(0, answer.rfind("]]>"));
  return runtime::Replace(answer, "]]><![CDATA[", "");
}

TEST(Download, SpoolFilesWithSectionEndsComeBackThroughTheTransport) {
  testing::TempFolder spool;
  const std::string files[] = {
      "a]]>b", "]]>", "ends in ]]", ">starts with >", "]]]]>>]]>]]>", "<![CDATA[inner]]>", "]", "x]]",
      "several\nlines ]]>\nwith LF ]]",
  };
  for (size_t i = 0; i < std::size(files); ++i) {
    std::ofstream(spool.Path() / ("f" + std::to_string(i)), std::ios::binary) << files[i];
  }
  ServerOptions options = testing::DemoOptions();
  options.spool = spool.Path();
  testing::TestServer server(options);

  markupworks::testing::PrivateLogs logs;
  runtime::EventLoop loop;
  markupworks::testing::RegisterTransportErrors();
  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", server.Port());
  ASSERT_TRUE(GXMLProc.LoginToDataServer("demo", toolbase::MUtility::EncryptUserPassword("demo")));
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string answer = GXMLProc.RunQuerySync(DownloadRequest("f" + std::to_string(i)));
    // As the system request reads it: the root's CDATA children joined, line
    // feeds made CR LF.
    runtime::xml::Document doc;
    ASSERT_TRUE(doc.loadXML(answer)) << answer;
    EXPECT_EQ(GXMLProc.ChildCDATAText(doc.documentElement()), markupworks::MDatasetUtil::CrLfLineEnds(files[i]));
    // As a reader that cuts the wrapper off the text: the bytes, line feeds
    // and all.
    EXPECT_EQ(CutFromWrapper(answer), files[i]);
  }
  GXMLProc.InitializeSocket();
}

}  // namespace
}  // namespace dataserver
