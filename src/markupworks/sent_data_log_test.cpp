// The password values of the "Data Sent: " line.
#include "markupworks/internal/sent_data_log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace markupworks {
namespace {

// Compares whole strings, so a change outside the password values fails the test as well.
TEST(SentDataLog, MasksPasswordAttributeValuesOnly) {
  struct Case {
    std::string request;
    std::string logged;
  };
  // The third case mixes both quote characters, blanks around the equals sign and an empty value.
  // OldPassword and XRemotePassword stay because no blank stands before Password or RemotePassword
  // there. The value that is cut short has no closing quote, so the output ends with the mask.
  const Case cases[] = {
      {"<QUERY Type=\"USER\"><LOGIN Name=\"demo\" Password=\"x&amp;1\"/></QUERY>",
       "<QUERY Type=\"USER\"><LOGIN Name=\"demo\" Password=\"*****\"/></QUERY>"},
      {"<QUERY Type='DB'  RemoteHost=\"h\" RemotePort=\"1\" RemoteUser=\"u\" RemotePassword=\"secret\" "
       "RemoteTimeout=\"0\"><SQL><![CDATA[SELECT 1]]></SQL></QUERY>",
       "<QUERY Type='DB'  RemoteHost=\"h\" RemotePort=\"1\" RemoteUser=\"u\" RemotePassword=\"*****\" "
       "RemoteTimeout=\"0\"><SQL><![CDATA[SELECT 1]]></SQL></QUERY>"},
      {"<A Password='one' RemotePassword = \"two\" Password=\"\"/>",
       "<A Password='*****' RemotePassword = \"*****\" Password=\"*****\"/>"},
      // Other names that end in Password, and the word outside attributes, stay.
      {"<A OldPassword=\"keep\" XRemotePassword=\"keep\"><![CDATA[Password]]></A>",
       "<A OldPassword=\"keep\" XRemotePassword=\"keep\"><![CDATA[Password]]></A>"},
      {"<A Password=\"cut short", "<A Password=\"*****"},
      {"", ""},
  };
  // Prints the request on a mismatch, which tells the cases of the loop apart.
  for (const Case& c : cases) EXPECT_EQ(SentDataLog::MaskPasswords(c.request), c.logged) << c.request;
}

}  // namespace
}  // namespace markupworks
