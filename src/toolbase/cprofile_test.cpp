/*
 * Checks a single CProfile on its own, without calling its registry methods: the defaults, the XML
 * form in both directions, the list-view values, the ordering and cloning. A typical test writes a
 * profile to text through one XMLPropertyBag, reads that text through a second bag into another
 * object, and flattens both objects to one string, so that a single comparison covers all ten
 * fields. Failures are provoked inside lambdas, and the raised error is then checked by its number
 * or in full.
 */
#include "toolbase/cprofile.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/testing/errors.hpp"
#include "toolbase/mutility_password.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;

std::shared_ptr<CProfile> Profile(std::string_view name) {
  auto profile = std::make_shared<CProfile>();
  profile->Name(name);
  return profile;
}

std::string XmlOf(const std::shared_ptr<CProfile>& profile) {
  XMLPropertyBag bag;
  bag.SaveState(profile);
  return bag.Contents();
}

// The target starts with the name and password "before", so a field that the XML leaves out
// compares equal only if reading resets it to its default instead of skipping it.
std::shared_ptr<CProfile> FromXml(const std::string& xml) {
  auto profile = Profile("before");
  profile->PWD("before");
  XMLPropertyBag bag;
  bag.Contents(xml);
  bag.RestoreState(profile);
  return profile;
}

// The ten fields, for comparing whole profiles.
std::string Fields(const CProfile& p) {
  return std::string(p.IsCurrent() ? "T" : "F") + "|" + p.Name() + "|" + p.RemoteHost() + "|" + p.RemotePort() + "|" +
         p.ConnectionTimeout() + "|" + p.SendTimeout() + "|" + p.ReceiveTimeout() + "|" + p.uId() + "|" + p.PWD() +
         "|" + (p.AutoRotate() ? "T" : "F");
}

TEST(Profile, ANewProfileHoldsTheDefaults) { EXPECT_EQ(Fields(CProfile()), "F||||60|120|120|||T"); }

// The port starts empty while its XML default is "6444", so the empty port counts as a difference
// and is written. The time-outs start at their XML defaults and stay out.
TEST(Profile, TheXmlFormOfANewProfileHoldsNameAndPortOnly) {
  const auto profile = std::make_shared<CProfile>();
  const std::string xml = XmlOf(profile);
  EXPECT_EQ(xml, "<PropertyBag><CProfile><Name/><RemotePort/></CProfile></PropertyBag>");
  EXPECT_EQ(Fields(*FromXml(xml)), Fields(*profile));
}

TEST(Profile, TheXmlFormLeavesOutDefaultsAndRoundTrips) {
  auto usual = Profile("Main");
  usual->RemoteHost("db.example.org");
  // This port equals the XML default, so no RemotePort element is expected below, and reading has
  // to supply "6444" again.
  usual->RemotePort("6444");
  usual->uId("scott");
  const std::string xml = XmlOf(usual);
  EXPECT_EQ(xml,
            "<PropertyBag><CProfile><Name>Main</Name><RemoteHost>db.example.org</RemoteHost><UID>scott</UID>"
            "</CProfile></PropertyBag>");
  EXPECT_EQ(Fields(*FromXml(xml)), Fields(*usual));

  // The ampersand and angle brackets in the name must survive XML escaping on the way out and
  // back.
  auto unusual = Profile("Other & <more>");
  unusual->InitFields(true, "Other & <more>", "10.0.0.1", "7000", "5", "6", "7", "u", "s3cret pass", false);
  const std::string other = XmlOf(unusual);
  EXPECT_NE(other.find("<IsCurrent>True</IsCurrent>"), std::string::npos);
  EXPECT_NE(other.find("<ConnectionTimeout>5</ConnectionTimeout><SendTimeout>6</SendTimeout>"), std::string::npos);
  EXPECT_NE(other.find("<AutoRotate>False</AutoRotate>"), std::string::npos);
  EXPECT_EQ(other.find("s3cret"), std::string::npos) << "the password is written scrambled";
  EXPECT_EQ(Fields(*FromXml(other)), Fields(*unusual));
}

TEST(Profile, ThePasswordIsWrittenScrambled) {
  auto profile = Profile("Main");
  profile->PWD("tiger");
  XMLPropertyBag bag;
  bag.SaveState(profile);
  auto reader = std::make_shared<CProfile>();
  XMLPropertyBag in;
  in.Contents(bag.Contents());
  in.RestoreState(reader);
  EXPECT_EQ(reader->PWD(), "tiger");
  const std::string xml = bag.Contents();
  // The added 5 is the length of the opening PWD tag, so the cut starts at the first character of
  // the stored text.
  const size_t start = xml.find("<PWD>") + 5;
  const std::string stored = xml.substr(start, xml.find("</PWD>") - start);
  EXPECT_NE(stored, "tiger");
  EXPECT_EQ(MUtility::DecryptUserPassword(stored), "tiger");
}

TEST(Profile, APasswordTheScramblerCannotCarryIsRefused) {
  auto profile = Profile("Main");
  // The bytes C3 A4 are one non-ASCII letter in UTF-8, which lies outside the printable ASCII the
  // scrambler carries.
  profile->PWD("p\xC3\xA4ss");
  XMLPropertyBag bag;
  const runtime::ComError error = runtime::testing::ErrorRaisedBy([&] { bag.SaveState(profile); });
  EXPECT_EQ(error.Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(error.Source(), "Utilities.CProfile.WriteProperties");
  EXPECT_NE(error.Description().find("\"Main\""), std::string::npos) << error.Description();
}

TEST(Profile, ABooleanThatDoesNotConvertIsATypeMismatch) {
  auto profile = Profile("old");
  XMLPropertyBag bag;
  // The name is read before IsCurrent, so it has already changed when "maybe" raises; there is no
  // rollback of a partly read profile.
  bag.Contents("<PropertyBag><CProfile><Name>new</Name><IsCurrent>maybe</IsCurrent></CProfile></PropertyBag>");
  EXPECT_EQ(ErrorOf([&] { bag.RestoreState(profile); }), runtime::errTypeMismatch);
  EXPECT_EQ(profile->Name(), "new");
}

TEST(Profile, ValuesOfTheListViewColumns) {
  CProfile profile;
  profile.InitFields(true, "Main", "host", "6444", "1", "2", "3", "user", "pwd", false);
  // Ordinals count without their low eight bits: 300 becomes 256, the name, and 2304 + 255 becomes
  // 2304, AutoRotate. 5000 becomes 4864, which is no column and gives an empty text.
  const struct {
    int32_t ord;
    std::string value;
  } cases[] = {
      {proProfileName, "Main"}, {300, "Main"},        {proUserName, "user"}, {proDataServerHost, "host"},
      {proPort, "6444"},        {proCurrent, "True"}, {proConnect, "1"},     {proSend, "2"},
      {proReceive, "3"},        {proAutoRotate + 255, "False"}, {5000, ""},  {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(profile.Value(c.ord), c.value) << c.ord;
  EXPECT_EQ(profile.Key(), "Main");
  EXPECT_EQ(profile.ValueList(proProfileName, ","), "");
}

TEST(Profile, CompareOrdersWithoutLetterCaseThenByIt) {
  const auto alpha = Profile("alpha");
  const auto beta = Profile("Beta");
  const auto abc = Profile("abc");
  const auto upper = Profile("ABC");
  // A plain byte comparison would put "Beta" before "alpha", since 'B' is 0x42 and 'a' is 0x61; -1
  // shows that letter case is ignored first. For "abc" against "ABC" that first step ties, and the
  // case decides.
  EXPECT_EQ(alpha->Compare(proProfileName, beta), -1);
  EXPECT_EQ(beta->Compare(proProfileName, alpha), 1);
  EXPECT_EQ(abc->Compare(proProfileName, upper), 1);
  EXPECT_EQ(abc->Compare(proProfileName, Profile("abc")), 0);
  beta->IsCurrent(true);
  EXPECT_EQ(alpha->Compare(proCurrent, beta), -1) << "False before True";
  EXPECT_EQ(alpha->Compare(5000, beta), 0);
  // A bare ILVItemObject is a valid row but no CProfile, so there is no field to compare with.
  EXPECT_EQ(ErrorOf([&] { alpha->Compare(proProfileName, std::make_shared<ILVItemObject>()); }), runtime::errTypeMismatch);
}

TEST(Profile, CloneCopiesEveryField) {
  CProfile profile;
  profile.InitFields(true, "Main", "host", "1", "2", "3", "4", "user", "plain pwd", false);
  const auto copy = profile.Clone();
  EXPECT_EQ(Fields(*copy), Fields(profile));
  copy->Name("changed");
  EXPECT_EQ(profile.Name(), "Main");
}

}  // namespace
}  // namespace toolbase
