/*
 * Drives the DOM from outside: a test builds a tree or loads a text, acts on it through handles
 * and compares the written form, the values handed over or the raised error number with literals.
 * RecordingReader turns reader callbacks into lines, so one call of read can be compared with what
 * the separate members give for the same node. The memory tests swap pugixml's process-wide
 * allocation functions for counting ones, so their counter object stands before the document it
 * measures and outlives it. Each test makes its own documents, while the byte counter runs on
 * across tests and is therefore compared by difference.
 */
#include "runtime/xml.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime::xml {
namespace {

using testing::ErrorOf;

// The number of the ComError `call` raises, 0 when it raises none.
std::string Parsed(std::string_view text) {
  Document document;
  // Not fatal, because an ASSERT macro cannot be used in a function that returns a value. After a
  // failed load the document is empty, so the caller gets "" and its own comparison fails as well.
  EXPECT_TRUE(document.loadXML(text)) << text;
  return document.xml();
}

// --- Building requests -------------------------------------------------------

TEST(XmlBuild, SqlRequestIsWrittenExactly) {
  Document document;
  Node query = document.createElement("QUERY");
  query.setAttribute("ID", "1");
  query.setAttribute("TYPE", "SQL");
  // The handle made here is gone at the end of the statement. The section survives because
  // appendChild has put it into the tree of `query`.
  query.appendChild(document.createCDATASection("SELECT 1 FROM DUAL"));
  document.documentElement(query);
  EXPECT_EQ(document.xml(), R"(<QUERY ID="1" TYPE="SQL"><![CDATA[SELECT 1 FROM DUAL]]></QUERY>)");
  // Nothing stands beside the root, so the document and its root element have the same text form.
  // A comment next to the root would make the two differ.
  EXPECT_EQ(query.xml(), document.xml());
}

TEST(XmlBuild, LoginRequestEscapesAttributeValues) {
  Document document;
  Node query = document.createElement("QUERY");
  query.setAttribute("Type", "USER");
  Node login = document.createElement("LOGIN");
  login.setAttribute("Name", "scott");
  // Holds the four characters that must become references in a value, and two that must not: the
  // apostrophe may stay because values are written in double quotes, and "|" has no meaning in
  // XML.
  login.setAttribute("Password", "a&b<c>d\"e'f|");
  query.appendChild(login);
  document.documentElement(query);
  EXPECT_EQ(document.xml(),
            R"(<QUERY Type="USER"><LOGIN Name="scott" Password="a&amp;b&lt;c&gt;d&quot;e'f|"/></QUERY>)");
}

TEST(XmlBuild, ElementsAndAttributesKeepBuildingOrder) {
  Document document;
  Node root = document.createElement("TRANSACTION");
  document.documentElement(root);
  // Made before `first` but appended after it. The order in the output comes from appendChild, not
  // from the order of creation.
  Node second = document.createElement("SECOND");
  Node first = document.createElement("FIRST");
  root.appendChild(first);
  root.appendChild(second);
  first.setAttribute("z", "1");
  first.setAttribute("a", "2");
  first.setAttribute("z", "3");  // a new value in the old place
  // Text also writes ">" as a reference, though only "<" and "&" would be misread here, because
  // the fixed text form asks for it.
  second.text("x < y & z > w");
  EXPECT_EQ(document.xml(),
            R"(<TRANSACTION><FIRST z="3" a="2"/><SECOND>x &lt; y &amp; z &gt; w</SECOND></TRANSACTION>)");
}

TEST(XmlBuild, LoneAttributeIsNameEqualsQuotedValue) {
  Document document;
  // Never inserted into the document, so this also shows that the attributes of a detached element
  // can be set, listed and written.
  Node element = document.createElement("E");
  element.setAttribute("RemotePassword", "p\"&<");
  EXPECT_EQ(element.attributes().item(0).xml(), R"(RemotePassword="p&quot;&amp;&lt;")");
  Node empty = document.createAttribute("Value");
  EXPECT_EQ(empty.xml(), R"(Value="")");
}

TEST(XmlBuild, CDataHoldingTheEndMarkIsSplitIntoSectionsThatJoinAgain) {
  Document document;
  Node sql = document.createElement("SQL");
  // Each "]]>" is cut after its first "]": "a]]>b]]>" becomes "a]", "]>b]" and "]>". The cut is
  // made in writing; the three separate nodes appear when that text is read again below.
  sql.appendChild(document.createCDATASection("a]]>b]]>"));
  document.documentElement(sql);
  EXPECT_EQ(document.xml(), "<SQL><![CDATA[a]]]><![CDATA[]>b]]]><![CDATA[]>]]></SQL>");

  Document read;
  ASSERT_TRUE(read.loadXML(document.xml()));
  NodeList sections = read.documentElement().childNodes();
  ASSERT_EQ(sections.length(), 3);
  EXPECT_EQ(sections.item(0).nodeValue(), "a]");
  EXPECT_EQ(sections.item(1).nodeValue(), "]>b]");
  EXPECT_EQ(sections.item(2).nodeValue(), "]>");
  // The joined text equals the value given to createCDATASection, so a reader that uses text()
  // does not notice the split.
  EXPECT_EQ(read.documentElement().text(), "a]]>b]]>");
}

TEST(XmlBuild, ValuesWithLineEndsAndTabsReadBackUnchanged) {
  // Holds TAB, LF, CR LF and a lone CR. Raw in an attribute, the parser would turn them into
  // blanks, so all become references there. In text TAB and LF survive as they are, and just CR
  // needs "&#13;", since a raw CR LF or CR would come back as LF.
  const std::string value = "a\tb\nc\r\nd\re";
  Document document;
  Node element = document.createElement("V");
  element.setAttribute("Value", value);
  element.text(value);
  document.documentElement(element);
  EXPECT_EQ(document.xml(), "<V Value=\"a&#9;b&#10;c&#13;&#10;d&#13;e\">a\tb\nc&#13;\nd&#13;e</V>");

  Document read;
  ASSERT_TRUE(read.loadXML(document.xml()));
  EXPECT_EQ(read.documentElement().getAttribute("Value"), value);
  EXPECT_EQ(read.documentElement().text(), value);
}

TEST(XmlBuild, ControlCharactersAndNonAsciiPassUnchanged) {
  // The literal is in two pieces because a hex escape takes all hex digits that follow it: "\x7fb"
  // would be read as one escape and not as character 127 followed by "b".
  const std::string value = "a\x7f" "b\x05\xc3\xa9";
  Document document;
  Node object = document.createElement("OBJECT");
  object.setAttribute("v", value);
  object.appendChild(document.createCDATASection(value));
  document.documentElement(object);
  EXPECT_EQ(document.xml(), "<OBJECT v=\"" + value + "\"><![CDATA[" + value + "]]></OBJECT>");
  Document read;
  ASSERT_TRUE(read.loadXML(document.xml()));
  EXPECT_EQ(read.documentElement().getAttribute("v"), value);
  EXPECT_EQ(read.documentElement().text(), value);
}

// --- What a parsed document guarantees ---------------------------------------

TEST(XmlParse, RoundTripDropsDeclarationIndentationAndOuterWhiteSpace) {
  // The first row joins several rules: the declaration and the white space around and between
  // elements go, the comment before the root stays, single quotes become double, and "&apos;" is
  // resolved and then written as a plain apostrophe. In "<A> x </A>" the blanks stay, because the
  // text is not white space alone.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<R a='1' b=\"x&apos;y\">\r\n  <E>t &amp; u</E>\r\n  <F/>\r\n</R>\r\n",
       "<!--c--><R a=\"1\" b=\"x'y\"><E>t &amp; u</E><F/></R>"},
      {"<A></A>", "<A/>"},
      {"<A> <B/> </A>", "<A><B/></A>"},
      {"<A> x </A>", "<A> x </A>"},
      {"<A>&#65;&#x42;&lt;&gt;&quot;</A>", "<A>AB&lt;&gt;\"</A>"},
      {"<A><![CDATA[<b>&]]><!--n--><![CDATA[]]></A>", "<A><![CDATA[<b>&]]><!--n--><![CDATA[]]></A>"},
      {"<!DOCTYPE A><?pi x?><A/>", "<A/>"},
      {"\xEF\xBB\xBF<A/>", "<A/>"},
      {"<p:A xmlns:p=\"u\" p:b=\"1\"/>", "<p:A xmlns:p=\"u\" p:b=\"1\"/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.in), c.out) << c.in;
}

TEST(XmlParse, NoWhiteSpaceOnlyTextBetweenElements) {
  Document document;
  ASSERT_TRUE(document.loadXML("<RESPONSE>\r\n  <DATASET>\n\t<SCHEMA/>\n  </DATASET>\n</RESPONSE>"));
  Node dataset = document.documentElement().firstChild();
  EXPECT_EQ(dataset.nodeName(), "DATASET");
  EXPECT_EQ(dataset.firstChild().nodeName(), "SCHEMA");
  // Kept indentation would make this 3: a text before DATASET, DATASET itself and a text after it.
  EXPECT_EQ(document.documentElement().childNodes().length(), 1);
  EXPECT_FALSE(dataset.firstChild().hasChildNodes());
}

TEST(XmlParse, AttributesKeepDocumentOrderAndAbsentDiffersFromEmpty) {
  Document document;
  // "Code" and "code" are two attributes here, since names compare with case. "Message" is present
  // and empty, which getAttribute must tell from the missing "Data".
  ASSERT_TRUE(document.loadXML(R"(<ERROR Code="1017" Message="" Context="LOGIN" code="x"/>)"));
  Node error = document.documentElement();
  NamedNodeMap attributes = error.attributes();
  ASSERT_EQ(attributes.length(), 4);
  const char* names[] = {"Code", "Message", "Context", "code"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(attributes.item(i).nodeName(), names[i]);
    EXPECT_EQ(attributes.item(i).nodeType(), NODE_ATTRIBUTE);
  }
  // A position outside the range gives Nothing instead of raising an error, on both sides: 4 is
  // one past the last, -1 one before the first.
  EXPECT_FALSE(attributes.item(4));
  EXPECT_FALSE(attributes.item(-1));
  EXPECT_EQ(error.getAttribute("Code"), "1017");
  EXPECT_EQ(error.getAttribute("code"), "x");
  EXPECT_EQ(error.getAttribute("Message"), "");
  EXPECT_EQ(error.getAttribute("Data"), std::nullopt);
  EXPECT_EQ(error.getAttribute("CONTEXT"), std::nullopt);
}

TEST(XmlParse, AdjacentCDataSectionsStaySeparateWithRawText) {
  Document document;
  // "&amp;" stays five characters because references are not resolved inside CDATA. The last
  // section holds one blank and is kept, as the dropping of white-space-only content concerns text
  // nodes and not CDATA sections.
  ASSERT_TRUE(document.loadXML("<OBJECT><![CDATA[1|a]]]><![CDATA[]>b &amp;]]><![CDATA[ ]]></OBJECT>"));
  NodeList sections = document.documentElement().childNodes();
  ASSERT_EQ(sections.length(), 3);
  EXPECT_EQ(sections.item(0).nodeType(), NODE_CDATA_SECTION);
  EXPECT_EQ(sections.item(0).nodeValue(), "1|a]");
  EXPECT_EQ(sections.item(1).nodeValue(), "]>b &amp;");
  EXPECT_EQ(sections.item(2).nodeValue(), " ");
}

TEST(XmlParse, EveryLineEndArrivesAsOneLineFeed) {
  Document document;
  // The same line ends stand in text, CDATA and a comment, so the rule is checked for each kind.
  // In the text, CR LF, a lone CR and a plain LF give one LF each.
  ASSERT_TRUE(document.loadXML("<A v=\"1\r\n2\">x\r\ny\rz\n<![CDATA[p\r\nq\rr]]><!--c\r\nd--></A>"));
  Node a = document.documentElement();
  EXPECT_EQ(a.firstChild().nodeValue(), "x\ny\nz\n");
  EXPECT_EQ(a.childNodes().item(1).nodeValue(), "p\nq\nr");
  EXPECT_EQ(a.childNodes().item(2).nodeValue(), "c\nd");
  // In attribute values XML turns a line end into one blank.
  EXPECT_EQ(a.getAttribute("v"), "1 2");
}

TEST(XmlParse, NodeKindsNamesAndValues) {
  Document document;
  ASSERT_TRUE(document.loadXML("<dt:Data xmlns:dt=\"u\" dt:dt=\"bin\">t<![CDATA[c]]><!--m--><Sub>s</Sub></dt:Data>"));
  Node data = document.documentElement();
  // Position 1, because the namespace declaration counts as an ordinary attribute and takes
  // position 0.
  Node attribute = data.attributes().item(1);
  NodeList children = data.childNodes();
  // One row for each node kind. The text "tcs" of the element and of the document is "t" from the
  // text node, "c" from the CDATA section and "s" from inside Sub; the comment's "m" is left out,
  // though the comment's own text is "m".
  const struct {
    Node node;
    NodeType type;
    const char* name;
    const char* baseName;
    const char* value;
    const char* text;
  } cases[] = {
      {document, NODE_DOCUMENT, "#document", "", "", "tcs"},
      {data, NODE_ELEMENT, "dt:Data", "Data", "", "tcs"},
      {attribute, NODE_ATTRIBUTE, "dt:dt", "dt", "bin", "bin"},
      {children.item(0), NODE_TEXT, "#text", "", "t", "t"},
      {children.item(1), NODE_CDATA_SECTION, "#cdata-section", "", "c", "c"},
      {children.item(2), NODE_COMMENT, "#comment", "", "m", "m"},
      {children.item(3), NODE_ELEMENT, "Sub", "Sub", "", "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.node.nodeType(), c.type);
    EXPECT_EQ(c.node.nodeName(), c.name);
    EXPECT_EQ(c.node.baseName(), c.baseName);
    EXPECT_EQ(c.node.nodeValue(), c.value);
    EXPECT_EQ(c.node.text(), c.text);
  }
  EXPECT_EQ(data.tagName(), "dt:Data");
}

TEST(XmlParse, ChildrenAndSiblingsWalkInOrderAndEndInNothing) {
  Document document;
  ASSERT_TRUE(document.loadXML("<!--top--><R><A/><B/><C/></R>"));
  EXPECT_EQ(document.childNodes().length(), 2);
  EXPECT_EQ(document.firstChild().nodeType(), NODE_COMMENT);
  EXPECT_EQ(document.documentElement().nodeName(), "R");
  // A document has no siblings and answers Nothing, so a walk that starts on it ends at once.
  EXPECT_FALSE(document.nextSibling());

  std::string names;
  for (Node child = document.documentElement().firstChild(); child; child = child.nextSibling()) {
    names += child.nodeName();
  }
  EXPECT_EQ(names, "ABC");
  NodeList children = document.documentElement().childNodes();
  EXPECT_EQ(children.item(2).nodeName(), "C");
  EXPECT_FALSE(children.item(3));
  EXPECT_FALSE(children.item(-1));
  EXPECT_FALSE(children.item(2).firstChild());
  // The two handles come from separate calls, so equality has to compare the node they refer to
  // and not the handle objects.
  EXPECT_TRUE(children.item(0) == document.documentElement().firstChild());
  EXPECT_FALSE(children.item(0) == children.item(1));
}

TEST(XmlParse, GetElementsByTagNameFindsDescendantsInDocumentOrderByExactName) {
  Document document;
  ASSERT_TRUE(document.loadXML(
      "<DATA n='0'><OBJECT n='1'><OBJECT n='2'/></OBJECT><x><OBJECT n='3'/></x><object n='4'/></DATA>"));
  // Joins the "n" values of the matches, so one string shows both which elements were found and in
  // what order. A match without "n" would show as "?".
  auto numbers = [](const NodeList& list) {
    std::string found;
    for (int32_t i = 0; i < list.length(); ++i) found += list.item(i).getAttribute("n").value_or("?");
    return found;
  };
  EXPECT_EQ(numbers(document.getElementsByTagName("OBJECT")), "123");
  EXPECT_EQ(numbers(document.getElementsByTagName("object")), "4");
  EXPECT_EQ(numbers(document.getElementsByTagName("DATA")), "0");
  // A search looks below the node it starts from and never at the node itself. DATA is found from
  // the document, where it is a descendant, but not from DATA.
  EXPECT_EQ(numbers(document.documentElement().getElementsByTagName("DATA")), "");
  EXPECT_EQ(numbers(document.documentElement().firstChild().getElementsByTagName("OBJECT")), "2");
  // Six elements: DATA, three OBJECT, x and object. The document node is not an element and does
  // not count.
  EXPECT_EQ(document.getElementsByTagName("*").length(), 6);
}

TEST(XmlParse, SelectSingleNodeFindsTheErrorOfAnAnswer) {
  // With two errors the first in document order wins. An ERROR one level deeper, under DATASET, is
  // no match, since each step of the path goes to direct children, and a name in other case is no
  // match either.
  const struct {
    const char* answer;
    const char* code;  // nullptr: no node
  } cases[] = {
      {"<RESPONSE><ERROR Code='1'/></RESPONSE>", "1"},
      {"<RESPONSE><DATASET/><ERROR Code='2'/><ERROR Code='3'/></RESPONSE>", "2"},
      {"<RESPONSE><DATASET><ERROR Code='4'/></DATASET></RESPONSE>", nullptr},
      {"<Response><ERROR Code='5'/></Response>", nullptr},
      {"<RESPONSE><error Code='6'/></RESPONSE>", nullptr},
      {"<RESPONSE/>", nullptr},
  };
  for (const auto& c : cases) {
    Document document;
    ASSERT_TRUE(document.loadXML(c.answer));
    // A path with a leading slash starts at the document whichever node it is called on, so both
    // starting points must give the same answer. Node(document) copies the handle part of the
    // document, which itself cannot be copied.
    for (const Node& from : {Node(document), document.documentElement()}) {
      Node error = from.selectSingleNode("/RESPONSE/ERROR");
      if (c.code == nullptr) {
        EXPECT_FALSE(error) << c.answer;
      } else {
        ASSERT_TRUE(error) << c.answer;
        EXPECT_EQ(error.getAttribute("Code"), c.code);
      }
    }
  }
}

TEST(XmlParse, SelectSingleNodeTakesRelativeChildStepsAndRefusesTheRest) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R><A><B n='1'/></A><A><B n='2'/></A></R>"));
  Node root = document.documentElement();
  // Both A elements have a B; the one met first in document order is returned, so "n" is 1.
  EXPECT_EQ(root.selectSingleNode("A/B").getAttribute("n"), "1");
  EXPECT_FALSE(root.selectSingleNode("B"));
  EXPECT_TRUE(document.selectSingleNode("/") == document);
  // These must raise 5 and not answer Nothing, so that a caller cannot take an expression that is
  // not understood for a node that is absent. "R/" is refused for its empty last step.
  for (const char* path : {"", "//B", "R/", "A[1]", "@n", "*", "..", "A/*"}) {
    EXPECT_EQ(ErrorOf([&] { root.selectSingleNode(path); }), errInvalidProcedureCall) << path;
  }
}

// --- Text that does not parse --------------------------------------------------

TEST(XmlParse, BadTextAnswersFalseAndLeavesAnEmptyDocument) {
  // The rows built with a length hold a character 0. Made from the bare literal they would end
  // before it: "<A/>" with its fifth byte cut off is a valid document and would load.
  const std::string cases[] = {
      "",
      "   \r\n",
      "<A>",
      "<A></B>",
      "<A/><B/>",
      "text<A/>",
      "<A/>text",
      "<![CDATA[x]]><A/>",
      "<A",
      "<1A/>",
      "<A x=1/>",
      "<A x='1/>",
      "<A><!-- x </A>",
      "<A><![CDATA[x</A>",
      std::string("<A/>\0", 5),
      std::string("<A>\0</A>", 8),
      std::string("<\0A\0/\0>\0", 8),
      "\xff\xfe\x00\x01\x02<<<>>>",
  };
  for (const std::string& text : cases) {
    Document document;
    // Loads something valid first, so the checks below show that a failed load clears the old
    // content, and not just that a new document is empty.
    ASSERT_TRUE(document.loadXML("<OLD/>"));
    EXPECT_FALSE(document.loadXML(text)) << text;
    EXPECT_FALSE(document.documentElement());
    EXPECT_EQ(document.xml(), "");
  }
}

// The tree would hold a character our text form cannot give back (a NUL cuts
// the value short), so the text is refused as any text that does not parse.
TEST(XmlParse, AReferenceToACharacterXmlCannotHoldAnswersFalse) {
  // The values stand at the edges of the forbidden ranges: 0, 1, 8 and 1F among the control
  // characters, D800 and DFFF around the surrogates, FFFE and FFFF, and 110000, one past the last
  // code point. 100000041 hexadecimal would wrap to 41, the letter A, in 32 bits. In the last row
  // "<!--" is part of an attribute value and opens no comment, so the reference behind it still
  // counts.
  const std::string refused[] = {
      "<RESPONSE>&#0;<ERROR>x</ERROR></RESPONSE>",
      "<A>a&#x0;b</A>",
      "<A>&#1;</A>",
      "<A>&#x1F;</A>",
      "<A>&#xD800;</A>",
      "<A>&#xdfff;</A>",
      "<A>&#xFFFE;</A>",
      "<A>&#65535;</A>",
      "<A>&#x110000;</A>",
      "<A>&#4294967296;</A>",  // 2^32: wraps to 0 in 32 bits
      "<A>&#x100000041;</A>",
      "<A b=\"&#0;\"/>",
      "<A b='x&#x8;'/>",
      "<A b=\"<!--\">&#0;</A><!---->",
  };
  for (const std::string& text : refused) {
    Document document;
    EXPECT_FALSE(document.loadXML(text)) << text;
    EXPECT_EQ(document.xml(), "");
  }
  // The neighbours of the refused ranges, such as D7FF and E000, must pass. A reference inside a
  // comment, CDATA section or processing instruction is plain text and is not judged. "&#;",
  // "&#x;" and "&#0" without a semicolon are no references, so their "&" stays as text and is
  // written as "&amp;".
  const struct {
    const char* in;
    const char* out;
  } kept[] = {
      {"<A>&#9;&#10;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</A>",
       "<A>\t\n \xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF</A>"},
      {"<A b=\"&#13;\">&#13;</A>", "<A b=\"&#13;\">&#13;</A>"},
      {"<A><!--&#0;--><![CDATA[&#0;]]></A>", "<A><!--&#0;--><![CDATA[&#0;]]></A>"},
      {"<?pi &#0;?><A>&#;&#x;&#0</A>", "<A>&amp;#;&amp;#x;&amp;#0</A>"},
  };
  for (const auto& c : kept) {
    const std::string written = Parsed(c.in);
    EXPECT_EQ(written, c.out) << c.in;
    // Reading our own output and writing it again must change nothing. This catches a character
    // that is accepted on input but written in a form that reads back differently.
    EXPECT_EQ(Parsed(written), written) << c.in;
  }
}

// An answer is searched for a character 0 and for references many bytes at a
// time: each is found wherever it stands, beside a block's edge or behind an
// "&amp;" in its block or one before.
TEST(XmlParse, ACharacterZeroOrBadReferenceIsFoundAtEveryPlace) {
  for (size_t place = 0; place < 200; ++place) {
    const std::string filler(place, 'x');
    // Has exactly `place` characters either way, so what follows stands at the same offset in both
    // variants: for place 12, five for "&amp;" and seven "y". Below 5 there is no room for the
    // reference and the plain filler is used.
    const std::string amp = place >= 5 ? "&amp;" + std::string(place - 5, 'y') : filler;
    const std::string refused[] = {
        "<A>" + filler + "</A>" + std::string("\0", 1),
        "<A>" + amp + "</A>" + std::string("\0", 1),
        "<A>" + filler + "&#0;</A>",
        "<A>" + amp + "&#x1;</A>",
    };
    for (const std::string& text : refused) {
      Document document;
      EXPECT_FALSE(document.loadXML(text)) << place << ": " << text;
    }
    // The same layout with a valid reference must load, or a search that refused whatever
    // reference it met would pass the checks above.
    const std::string kept = "<A>" + amp + "&#65;</A>";
    Document document;
    ASSERT_TRUE(document.loadXML(kept)) << place << ": " << kept;
    // The five characters of "&amp;" become one "&", so the expected text is four shorter than
    // `amp`, plus the "A" that "&#65;" stands for.
    EXPECT_EQ(document.documentElement().text(), (place >= 5 ? "&" + std::string(place - 5, 'y') : filler) + "A");
  }
}

TEST(XmlParse, EveryTruncationOfAnAnswerAnswersFalse) {
  const std::string answer =
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"STRING\"/></CLASS></SCHEMA>"
      "<DATA><OBJECT><![CDATA[x|y]]></OBJECT><!-- c --></DATA></DATASET></RESPONSE>";
  Document document;
  // Runs from the empty text up to the one that lacks just the final ">". One document serves all
  // the loads, so the full text loading at the end also shows that earlier failures leave nothing
  // behind.
  for (size_t length = 0; length < answer.size(); ++length) {
    EXPECT_FALSE(document.loadXML(std::string_view(answer).substr(0, length))) << length;
  }
  EXPECT_TRUE(document.loadXML(answer));
}

TEST(XmlParse, DeepNestingIsServedWithoutRecursion) {
  // Deep enough that code using one stack frame for each level would be likely to run out of
  // stack. Parsing, text(), the search and writing each go through the full depth below.
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  Document document;
  // The unclosed text is tried first: a failure must also cope with 200000 elements still open.
  EXPECT_FALSE(document.loadXML(text));

  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  ASSERT_TRUE(document.loadXML(text));
  EXPECT_EQ(document.documentElement().text(), "x");
  EXPECT_EQ(document.getElementsByTagName("a").length(), kDepth);
  EXPECT_EQ(document.xml(), text);
  // The returned handle is a temporary and the last one on the tree, so the whole nest is freed at
  // the end of this statement. Freeing has to manage the depth without recursion too.
  document.removeChild(document.documentElement());  // and freed
  EXPECT_EQ(document.xml(), "");
}

TEST(XmlParse, ATakenTextStaysWithItsDocument) {
  const std::string original = "<A x=\"1&amp;2\"><![CDATA[long enough to live outside the string itself]]></A>";
  Document document;
  {
    std::string text = original;
    // std::move selects the overload that takes the text over. The local string dies at the end of
    // the block, so whatever is read afterwards must come from memory the document itself keeps.
    ASSERT_TRUE(document.loadXML(std::move(text)));
  }
  const std::string reuse(original.size(), '#');  // would take the memory of a text not kept
  EXPECT_EQ(document.documentElement().getAttribute("x"), "1&2");
  EXPECT_EQ(document.xml(), original);
  // The taking overload has the same failure rule as the copying one: the content loaded before is
  // gone and the document is empty.
  std::string bad = "<A>";
  EXPECT_FALSE(document.loadXML(std::move(bad)));
  EXPECT_EQ(document.xml(), "");
}

// --- Reading a node in one call --------------------------------------------------

// One line for each call Node::read or readChildren makes; the children of
// a node stop after `childLimit`.
class RecordingReader final : public NodeReader {
public:
  explicit RecordingReader(size_t childLimit = SIZE_MAX) : childLimit_(childLimit) {}

  void Start(NodeType type, TextRef name) override { Add("node", type, name.view(), ""); }
  void Attribute(TextRef name, TextRef value) override {
    Add("attribute", NODE_ATTRIBUTE, name.view(), value.view());
  }
  bool Child(NodeType type, TextRef name, TextRef value) override {
    Add("child", type, name.view(), value.view());
    // Counts first and compares then, so the child that reaches the limit is still recorded. With
    // a limit of 2 the first child gives 1 < 2 and goes on, the second gives 2 < 2 and stops: two
    // lines. A limit of 1 records one child.
    return ++children_ < childLimit_;
  }
  void End() override {
    lines.push_back("end");
    // Starts the count afresh for the next node of readChildren, so the limit holds for each node
    // and not for all of them together. Node::read does not call End, which is why ReadLines takes
    // a new reader for each call.
    children_ = 0;
  }

  // What the DOM's own members give for the same node.
  static std::vector<std::string> Expected(const Node& node) {
    // Builds the lines a reader should have recorded, but through childNodes, attributes and the
    // value members, so the two ways through a node check each other.
    RecordingReader expected;
    expected.Add("node", node.nodeType(), node.nodeName(), "");
    // The attribute map of any other kind raises 91 when its length is asked for, so it is touched
    // for elements only.
    if (node.nodeType() == NODE_ELEMENT) {
      const NamedNodeMap attributes = node.attributes();
      for (int32_t i = 0; i < attributes.length(); ++i) {
        expected.Add("attribute", NODE_ATTRIBUTE, attributes.item(i).nodeName(), attributes.item(i).nodeValue());
      }
    }
    const NodeList children = node.childNodes();
    for (int32_t i = 0; i < children.length(); ++i) {
      const Node child = children.item(i);
      expected.Add("child", child.nodeType(), child.nodeName(), child.nodeValue());
    }
    return expected.lines;
  }

  std::vector<std::string> lines;

private:
  void Add(std::string_view what, NodeType type, std::string_view name, std::string_view value) {
    // The enum has no scope and converts to int, so the type appears as its number: a text child
    // "t" gives "child 3 #text=t".
    lines.push_back(std::string(what) + " " + std::to_string(type) + " " + std::string(name) + "=" +
                    std::string(value));
  }

  size_t childLimit_;
  size_t children_ = 0;
};

std::vector<std::string> ReadLines(const Node& node, size_t childLimit = SIZE_MAX) {
  RecordingReader reader(childLimit);
  node.read(reader);
  return reader.lines;
}

TEST(XmlRead, HandsOverWhatTheMembersGiveInDocumentOrder) {
  Document document;
  // The repeated "Id" is accepted by the lenient parser, and both must be handed over in order.
  // Looking attributes up by name would give the first value twice.
  ASSERT_TRUE(document.loadXML(
      "<!--top--><dt:Data xmlns:dt=\"u\" Id=\"1\" Id=\"2\" e=\"\">"
      "t<![CDATA[c|\x7f]]><!--m--><Sub s='1'>s</Sub></dt:Data>"));
  const Node data = document.documentElement();
  EXPECT_EQ(ReadLines(data), (std::vector<std::string>{
                                 "node 1 dt:Data=",
                                 "attribute 2 xmlns:dt=u",
                                 "attribute 2 Id=1",
                                 "attribute 2 Id=2",
                                 "attribute 2 e=",
                                 "child 3 #text=t",
                                 "child 4 #cdata-section=c|\x7f",
                                 "child 8 #comment=m",
                                 "child 1 Sub=",
                             }));
  // Never inserted, so reading is also checked on a detached element and on its child.
  Node built = document.createElement("B");
  built.appendChild(document.createCDATASection("x"));
  const Node nodes[] = {document, data, data.attributes().item(1), data.firstChild(), data.childNodes().item(3), built,
                        built.firstChild()};
  for (const Node& node : nodes) EXPECT_EQ(ReadLines(node), RecordingReader::Expected(node)) << node.nodeName();
}

TEST(XmlRead, TextsStayValidAfterTheCallWhileTheTreeIsUnchanged) {
  // Stores the views themselves and not copies, so the comparison after the call reads the
  // document's own memory. That is allowed as long as nothing edits the tree in between.
  struct Keeper final : NodeReader {
    void Start(NodeType, TextRef name) override { texts.push_back(name.view()); }
    void Attribute(TextRef name, TextRef value) override { texts.insert(texts.end(), {name.view(), value.view()}); }
    bool Child(NodeType, TextRef name, TextRef value) override {
      texts.insert(texts.end(), {name.view(), value.view()});
      return true;
    }
    std::vector<std::string_view> texts;
  } keeper;
  Document document;
  // The temporary string selects the overload that takes the text over. The value is longer than a
  // string holds inside itself, so a view into freed memory would have a chance to show.
  ASSERT_TRUE(document.loadXML(std::string("<OBJECT Id=\"7\"><![CDATA[a long enough value|for the heap]]></OBJECT>")));
  document.documentElement().read(keeper);
  EXPECT_EQ(keeper.texts, (std::vector<std::string_view>{"OBJECT", "Id", "7", "#cdata-section",
                                                          "a long enough value|for the heap"}));
}

TEST(XmlRead, StopsTheChildrenWhenTheReaderSaysSoAndRaises91ThroughNothing) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R a='1'><A/><B/><C/></R>"));
  EXPECT_EQ(ReadLines(document.documentElement(), 2),
            (std::vector<std::string>{"node 1 R=", "attribute 2 a=1", "child 1 A=", "child 1 B="}));
  RecordingReader reader;
  EXPECT_EQ(ErrorOf([&] { Node().read(reader); }), errObjectNotSet);
  // The error has to come before the first callback, so that a reader is not left with half a
  // node.
  EXPECT_TRUE(reader.lines.empty());
}

// A reader compares names with words without measuring them: the answer
// must be the one the measured name gives, names that share a start included.
TEST(XmlRead, TextRefComparesAsItsViewDoes) {
  struct Case {
    const char* text;
    std::string_view word;
  };
  // The rows with a character 0 in the word guard the end of the text. For "Id" against "Id" plus
  // 0, the first two characters match and the third would equal the end mark; the comparison stops
  // there with false instead of stepping past the end. The view, of length 2 against 3, is unequal
  // as well.
  const Case cases[] = {
      {"Id", "Id"},     {"Ident", "Id"},   {"Id", "Ident"},
      {"OBJECTS", "OBJECT"}, {"OBJECT", "OBJECTS"}, {"", ""},
      {"", "Id"},       {"Id", ""},        {"id", "Id"},
      {"Id", std::string_view("Id\0", 3)}, {"I", std::string_view("\0", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextRef(c.text) == c.word, TextRef(c.text).view() == c.word) << c.text << " / " << c.word;
    // The swapped and negated form is derived by the language from the one operator== of TextRef.
    // It is checked on its own since callers may write the word first.
    EXPECT_EQ(c.word != TextRef(c.text), c.word != TextRef(c.text).view()) << c.text << " / " << c.word;
  }
}

// Each child as read() hands it, then its End, in document order; a child
// stopped early leaves its siblings whole.
TEST(XmlRead, ReadsEveryChildInTurn) {
  Document document;
  ASSERT_TRUE(document.loadXML(
      "<!--top--><DATA><OBJECT Class='R' Id='1'><![CDATA[a|b]]></OBJECT>t<!--m-->"
      "<OBJECT Id='2'><![CDATA[c]]><![CDATA[d]]><V/></OBJECT><E/></DATA>"));
  const auto readChildren = [](const Node& node, size_t childLimit) {
    RecordingReader reader(childLimit);
    node.readChildren(reader);
    return reader.lines;
  };
  for (const Node& node : {Node(document), document.documentElement()}) {
    // The limit of 1 stops each node after its first child. The siblings must still arrive whole,
    // with their own attributes and End.
    for (const size_t limit : {SIZE_MAX, size_t{1}}) {
      std::vector<std::string> expected;
      const NodeList children = node.childNodes();
      for (int32_t i = 0; i < children.length(); ++i) {
        // What readChildren must produce is put together from one read() for each child, with
        // "end" after each, so the two functions are held to the same output.
        const std::vector<std::string> lines = ReadLines(children.item(i), limit);
        expected.insert(expected.end(), lines.begin(), lines.end());
        expected.push_back("end");
      }
      EXPECT_EQ(readChildren(node, limit), expected) << node.nodeName() << ", limit " << limit;
    }
  }
  // An attribute and a CDATA section have no children, so no callback comes at all, not even End.
  // Nothing, in contrast, raises 91 below.
  EXPECT_TRUE(readChildren(document.documentElement().firstChild().attributes().item(0), SIZE_MAX).empty());
  EXPECT_TRUE(readChildren(document.documentElement().firstChild().firstChild(), SIZE_MAX).empty());
  RecordingReader reader;
  EXPECT_EQ(ErrorOf([&] { Node().readChildren(reader); }), errObjectNotSet);
}

// --- Walking element children ------------------------------------------------------

std::string WalkNames(ElementWalk& walk) {
  // Takes the walk by reference and goes on from where it stands. When it returns, the walk has
  // passed the last element and is before the first again.
  std::string names;
  while (walk.Next()) names += walk.Current().nodeName();
  return names;
}

TEST(XmlWalk, StepsThroughElementChildrenOnlyAndStartsAgainAfterTheLast) {
  Document document;
  // Text, comment and CDATA stand between the elements and must be stepped over. X is a child of A
  // and not of R, so it must not appear.
  ASSERT_TRUE(document.loadXML("<R a=\"1\">t<A><X/></A><!--c--><B/><![CDATA[d]]><C/>u</R>"));
  ElementWalk walk(document.documentElement());
  EXPECT_FALSE(walk.Current());
  EXPECT_EQ(WalkNames(walk), "ABC");
  EXPECT_FALSE(walk.Current());
  ASSERT_TRUE(walk.Next());
  // The first child of R is the text "t", so A is its next sibling.
  EXPECT_TRUE(walk.Current() == document.documentElement().firstChild().nextSibling()) << "the same node as the DOM's";
  EXPECT_EQ(WalkNames(walk), "BC") << "and on from where it stands";

  ElementWalk top(document);
  EXPECT_EQ(WalkNames(top), "R");
  // An attribute and an element without children have nothing to walk, which is an ordinary end
  // and not an error. Only a walk over Nothing raises.
  for (const Node& empty : {document.documentElement().attributes().item(0), document.createElement("E")}) {
    ElementWalk none(empty);
    EXPECT_FALSE(none.Next());
  }
  ElementWalk nothing;
  EXPECT_EQ(ErrorOf([&] { nothing.Next(); }), errObjectNotSet);
}

TEST(XmlWalk, FollowsTheTreeAsItIsAtEachStep) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R><A/><B/><C/></R>"));
  Node root = document.documentElement();
  ElementWalk walk(root);
  ASSERT_TRUE(walk.Next());
  root.appendChild(document.createElement("D"));
  // With D appended the children are A, B, C, D, so position 1 is B. The walk stands on A and
  // finds its next step in the tree as it then is, which gives A, C, D.
  root.removeChild(root.childNodes().item(1));  // B, not yet reached
  std::string names = walk.Current().nodeName();
  while (walk.Next()) names += walk.Current().nodeName();
  EXPECT_EQ(names, "ACD");

  // The walk has just ended and so stands before the first again; this step goes to A. Once A is
  // removed it has no siblings, and the walk ends although C and D are still in R.
  ASSERT_TRUE(walk.Next());
  root.removeChild(walk.Current());
  EXPECT_FALSE(walk.Next()) << "a removed node has no next sibling, as nextSibling says";
}

// The walk's one handle, moved along, holds the node it stands on as any
// handle does; a copy taken of it stays where it was.
TEST(XmlWalk, HoldsTheNodeItStandsOnAndLeavesCopiesBehind) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R><A>a</A><B>b</B><C>c</C></R>"));
  document.createElement("X");  // an edit: from here on handles are counted
  Node root = document.documentElement();
  ElementWalk walk(root);
  ASSERT_TRUE(walk.Next());
  // Copies of a handle share one anchor. If the walk moved that shared anchor along, `first` would
  // move to B with it; the walk has to leave the anchor to the copy.
  const Node first = walk.Current();
  ASSERT_TRUE(walk.Next());
  EXPECT_EQ(first.nodeName(), "A");
  EXPECT_EQ(walk.Current().nodeName(), "B");

  root.removeChild(walk.Current());
  // Churn: nodes freed and made again where a wrongly dropped B would be.
  for (int32_t i = 0; i < 2000; ++i) {
    root.appendChild(document.createElement("N")).text(std::to_string(i));
    // R holds A and C at this point, so position 2 is the N just added. Each pass ends with the
    // tree as it began.
    root.removeChild(root.childNodes().item(2));
  }
  EXPECT_EQ(walk.Current().xml(), "<B>b</B>");
  EXPECT_EQ(document.xml(), "<R><A>a</A><C>c</C></R>");
  EXPECT_FALSE(walk.Next());
}

// --- Handles, Nothing and ownership --------------------------------------------

TEST(XmlNode, NodesKeepTheirTreeAlive) {
  Node error;
  Node built;
  {
    // The document dies at the end of this block while `error`, deep inside its tree, and `built`,
    // never inserted, live on. Each has to keep the tree's memory by itself.
    auto document = std::make_unique<Document>();
    ASSERT_TRUE(document->loadXML("<RESPONSE><ERROR Code='9'><MESSAGE><![CDATA[m]]></MESSAGE></ERROR></RESPONSE>"));
    error = document->selectSingleNode("/RESPONSE/ERROR");
    built = document->createElement("B");
  }
  EXPECT_EQ(error.getAttribute("Code"), "9");
  EXPECT_EQ(error.xml(), "<ERROR Code=\"9\"><MESSAGE><![CDATA[m]]></MESSAGE></ERROR>");
  built.setAttribute("x", "1");
  EXPECT_EQ(built.xml(), "<B x=\"1\"/>");
}

TEST(XmlNode, NodesOfAnEarlierLoadStayValidButApart) {
  Document document;
  ASSERT_TRUE(document.loadXML("<FIRST><A/></FIRST>"));
  Node first = document.documentElement();
  ASSERT_TRUE(document.loadXML("<SECOND/>"));
  EXPECT_EQ(first.xml(), "<FIRST><A/></FIRST>");
  // The second load made a new tree, so `first` now counts as a node of another document and
  // cannot be inserted. It can still be read, even after the failed load below.
  EXPECT_EQ(ErrorOf([&] { document.documentElement().appendChild(first); }), errInvalidProcedureCall);
  EXPECT_FALSE(document.loadXML("<bad"));
  EXPECT_EQ(first.firstChild().nodeName(), "A");
}

TEST(XmlNode, CallingThroughNothingRaises91) {
  const Node nothing;
  EXPECT_FALSE(nothing);
  EXPECT_TRUE(nothing == Node());
  Document document;
  Node element = document.createElement("E");
  EXPECT_FALSE(nothing == element);
  // Three groups: members called on Nothing, Nothing given as an argument, and maps or elements
  // that are not there. `element` is never made the root, so document.documentElement() is Nothing
  // too. For the CDATA section and the document the error comes when the attribute map is used.
  const std::function<void()> calls[] = {
      [&] { nothing.nodeName(); },
      [&] { nothing.nodeType(); },
      [&] { nothing.nodeValue(); },
      [&] { nothing.nodeValue("x"); },
      [&] { nothing.text(); },
      [&] { nothing.baseName(); },
      [&] { nothing.childNodes(); },
      [&] { nothing.firstChild(); },
      [&] { nothing.nextSibling(); },
      [&] { nothing.hasChildNodes(); },
      [&] { nothing.attributes(); },
      [&] { nothing.appendChild(element); },
      [&] { nothing.xml(); },
      [&] { nothing.selectSingleNode("/RESPONSE/ERROR"); },
      [&] { nothing.tagName(); },
      [&] { nothing.getAttribute("a"); },
      [&] { nothing.setAttribute("a", "b"); },
      [&] { nothing.getElementsByTagName("a"); },
      [&] { element.appendChild(nothing); },
      [&] { element.removeChild(nothing); },
      [&] { element.attributes().setNamedItem(nothing); },
      [&] { document.documentElement(nothing); },
      [&] { document.documentElement().tagName(); },
      [&] { document.createCDATASection("c").attributes().length(); },
      [&] { document.attributes().item(0); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(ErrorOf(calls[i]), errObjectNotSet) << "call " << i;
}

TEST(XmlNode, ElementMembersOnOtherKindsRaise438) {
  Document document;
  ASSERT_TRUE(document.loadXML("<A b='1'>t<!--c--></A>"));
  Node text = document.documentElement().firstChild();
  Node attribute = document.documentElement().attributes().item(0);
  for (const Node& node : {text, attribute, Node(document)}) {
    EXPECT_EQ(ErrorOf([&] { node.tagName(); }), errMemberNotSupported);
    EXPECT_EQ(ErrorOf([&] { node.getAttribute("b"); }), errMemberNotSupported);
    EXPECT_EQ(ErrorOf([&] { node.setAttribute("b", "2"); }), errMemberNotSupported);
  }
  // Tested on the text alone, since getElementsByTagName is allowed on the document, unlike the
  // three members above.
  EXPECT_EQ(ErrorOf([&] { text.getElementsByTagName("A"); }), errMemberNotSupported);
}

// --- Editing the tree ------------------------------------------------------------

TEST(XmlEdit, AppendChildMovesANodeAndRemoveChildDetachesIt) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R><A><X/></A><B/></R>"));
  Node root = document.documentElement();
  Node a = root.firstChild();
  Node b = a.nextSibling();
  Node x = a.firstChild();

  // X is still a child of A; appendChild takes it from there without a removeChild first and hands
  // back the same node.
  EXPECT_TRUE(b.appendChild(x) == x);
  EXPECT_EQ(document.xml(), "<R><A/><B><X/></B></R>");

  EXPECT_TRUE(root.removeChild(a) == a);
  EXPECT_EQ(document.xml(), "<R><B><X/></B></R>");
  EXPECT_FALSE(a.nextSibling());  // a detached node has no neighbours
  // A detached node can be edited like any other, and the change is there when it is inserted
  // again.
  a.setAttribute("kept", "1");
  root.appendChild(a);
  EXPECT_EQ(document.xml(), "<R><B><X/></B><A kept=\"1\"/></R>");
}

TEST(XmlEdit, CommentsRemovedWhileWalkingAList) {
  Document document;
  ASSERT_TRUE(document.loadXML("<O><![CDATA[a]]]><!--1--><!--2--><![CDATA[]>b]]><!--3--></O>"));
  Node object = document.documentElement();
  // A snapshot, which is what makes removing inside the loop work. In a live list the comment "2"
  // would move to position 1 once "1" is removed, and the loop, going on at 2, would miss it.
  NodeList children = object.childNodes();
  for (int32_t i = 0; i < children.length(); ++i) {
    if (children.item(i).nodeType() == NODE_COMMENT) object.removeChild(children.item(i));
  }
  EXPECT_EQ(object.childNodes().length(), 2);
  EXPECT_EQ(object.xml(), "<O><![CDATA[a]]]><![CDATA[]>b]]></O>");
  EXPECT_EQ(children.item(1).nodeValue(), "1");  // removed, still readable
}

TEST(XmlEdit, ReplaceChildAndDocumentElementPutANodeInPlaceOfAnother) {
  Document document;
  ASSERT_TRUE(document.loadXML("<PropertyBag><A/><CProfiles name='x'><P/></CProfiles><C/></PropertyBag>"));
  Node bag = document.documentElement();
  Node old = bag.childNodes().item(1);
  Node replacement = document.createElement("CProfiles");
  EXPECT_TRUE(bag.replaceChild(replacement, old) == old);
  EXPECT_EQ(document.xml(), "<PropertyBag><A/><CProfiles/><C/></PropertyBag>");
  // The replaced element keeps its attribute and child; replacing detaches the node but does not
  // empty it.
  EXPECT_EQ(old.xml(), "<CProfiles name=\"x\"><P/></CProfiles>");

  Node newRoot = document.createElement("NEW");
  document.documentElement(newRoot);
  EXPECT_EQ(document.xml(), "<NEW/>");
  // `bag` was detached when NEW became the root, and the handle kept it. It can become the root
  // again, with the replacement made earlier still in it.
  document.documentElement(bag);
  EXPECT_EQ(document.xml(), "<PropertyBag><A/><CProfiles/><C/></PropertyBag>");
}

TEST(XmlEdit, RefusedEditsRaise5AndChangeNothing) {
  Document document;
  ASSERT_TRUE(document.loadXML("<!--c--><R><A><B/></A>t</R>"));
  Document other;
  Node root = document.documentElement();
  Node a = root.firstChild();
  Node b = a.firstChild();
  Node text = a.nextSibling();
  Node attribute = document.createAttribute("x");
  // All calls run on one tree. In a.replaceChild(root, b) the new child is the parent of `a`, so
  // it would end up beneath itself. A comment may not hold "--" or end in "-", since "a-" followed
  // by the closing mark would read "--->".
  const std::function<void()> calls[] = {
      [&] { b.appendChild(a); },                               // under itself
      [&] { a.appendChild(a); },
      [&] { a.appendChild(other.createElement("O")); },        // another document
      [&] { a.appendChild(attribute); },
      [&] { a.appendChild(document); },
      [&] { text.appendChild(document.createElement("E")); },  // text holds no children
      [&] { document.appendChild(document.createElement("SECOND")); },
      [&] { document.appendChild(document.createCDATASection("c")); },
      [&] { document.documentElement(text); },
      [&] { document.documentElement(other.createElement("O")); },
      [&] { root.removeChild(b); },                            // not a child of root
      [&] { root.removeChild(attribute); },
      [&] { root.replaceChild(document.createElement("E"), b); },
      [&] { a.replaceChild(root, b); },
      [&] { root.nodeValue("v"); },
      [&] { document.text("v"); },
      [&] { document.firstChild().nodeValue("a--b"); },
      [&] { document.firstChild().nodeValue("a-"); },
  };
  const std::string before = document.xml();
  for (size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(ErrorOf(calls[i]), errInvalidProcedureCall) << "call " << i;
    // Compared after each call, so an operation that detaches a node first and refuses afterwards
    // is caught at the call that did it.
    EXPECT_EQ(document.xml(), before) << "call " << i;
  }
}

TEST(XmlEdit, NamesMustBeXmlNamesAndTextCannotHoldCharacterZero) {
  Document document;
  Node element = document.createElement("E");
  for (const char* name : {"", "1a", "a b", "<a", "a>", "a=b", "-a", ".a", "a\"", "#text"}) {
    EXPECT_EQ(ErrorOf([&] { document.createElement(name); }), errInvalidProcedureCall) << name;
    EXPECT_EQ(ErrorOf([&] { document.createAttribute(name); }), errInvalidProcedureCall) << name;
    EXPECT_EQ(ErrorOf([&] { element.setAttribute(name, "v"); }), errInvalidProcedureCall) << name;
  }
  for (const char* name : {"a", "_a", "a1", "a-b.c", "dt:dt", "xmlns:dt", "\xc3\xa9l\xc3\xa9ment"}) {
    EXPECT_EQ(ErrorOf([&] { document.createElement(name); }), 0) << name;
  }
  // The length is given because the literal alone would end at the zero and be the valid text "a".
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(ErrorOf([&] { element.setAttribute("a", withZero); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { element.text(withZero); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { document.createCDATASection(withZero); }), errInvalidProcedureCall);
  // The refused calls left neither an empty attribute nor an empty text node behind.
  EXPECT_EQ(element.xml(), "<E/>");
  // The error number for this name is checked in the loop above; this looks at the description,
  // which has to quote the name.
  try {
    document.createElement("a b");
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "'a b' is not a valid XML name.");
  }
}

TEST(XmlEdit, CreatedAttributeIsSetThroughTheMapAndStaysTheElementsAttribute) {
  Document document;
  Node element = document.createElement("SET_VALUE");
  element.setAttribute("Name", "DB.DataSeparator");
  Node value = document.createAttribute("Value");
  value.nodeValue("|");
  EXPECT_EQ(value.nodeType(), NODE_ATTRIBUTE);
  Node set = element.attributes().setNamedItem(value);
  EXPECT_EQ(element.xml(), R"(<SET_VALUE Name="DB.DataSeparator" Value="|"/>)");
  EXPECT_TRUE(set == value);

  // After setNamedItem the handle refers to the element's own attribute, so setting the value here
  // changes the element.
  value.nodeValue("&");
  EXPECT_EQ(element.getAttribute("Value"), "&");
  // Refused because `value` already belongs to an element; the map takes detached attributes. The
  // next line is refused because an element is no attribute.
  EXPECT_EQ(ErrorOf([&] { element.attributes().setNamedItem(value); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { element.attributes().setNamedItem(element); }), errInvalidProcedureCall);

  Node name = document.createAttribute("Name");
  name.nodeValue("other");
  // "Name" exists already, so its value is replaced where it stands: the order stays Name, Value
  // and the count stays 2.
  element.attributes().setNamedItem(name);
  EXPECT_EQ(element.xml(), R"(<SET_VALUE Name="other" Value="&amp;"/>)");
  EXPECT_EQ(element.attributes().length(), 2);
}

TEST(XmlEdit, TextOfAnElementReplacesItsChildren) {
  Document document;
  ASSERT_TRUE(document.loadXML("<P><A/>x<![CDATA[y]]></P>"));
  Node p = document.documentElement();
  Node a = p.firstChild();
  p.text("plain & simple");
  EXPECT_EQ(document.xml(), "<P>plain &amp; simple</P>");
  EXPECT_EQ(a.nodeName(), "A");
  // An empty text leaves no text node at all. With an empty one left, the element would still have
  // a child and hasChildNodes would answer true.
  p.text("");
  EXPECT_EQ(document.xml(), "<P/>");
  EXPECT_FALSE(p.hasChildNodes());
}


// --- A long-lived document ---------------------------------------------------------

// The bytes pugixml holds for every document while one lives, counted through
// pugixml's own allocation hooks: the figure is the same with or without a
// sanitizer's allocator underneath.
class DocumentMemory {
public:
  // The member initializers run before this body, so the functions in force until now are saved
  // before they are replaced. Setting the new ones first would save the counting ones and never
  // restore the old.
  DocumentMemory() { pugi::set_memory_management_functions(Allocate, Deallocate); }
  ~DocumentMemory() { pugi::set_memory_management_functions(allocate_, deallocate_); }
  // A copy would put the allocation functions back a second time when it is destroyed, perhaps
  // while another object is still counting.
  DocumentMemory(const DocumentMemory&) = delete;
  DocumentMemory& operator=(const DocumentMemory&) = delete;

  static int64_t Bytes() { return bytes_; }

private:
  static void* Allocate(size_t size) {
    void* block = std::malloc(size);
    // Counts what the block really takes, which may be more than was asked for. Deallocate gets no
    // size and has to ask the same function, so both sides agree and a freed block brings the sum
    // back exactly.
    if (block) bytes_ += static_cast<int64_t>(malloc_usable_size(block));
    return block;
  }
  static void Deallocate(void* block) {
    // The size must be read before the block is freed; afterwards the pointer may not be used.
    if (block) bytes_ -= static_cast<int64_t>(malloc_usable_size(block));
    std::free(block);
  }

  // Static because pugixml takes plain function pointers, which carry no object. It is not set
  // back between tests, so a reading has a meaning only as a difference from an earlier one.
  static inline int64_t bytes_ = 0;
  // Both plain malloc and free underneath, so blocks cross the change freely.
  pugi::allocation_function allocate_ = pugi::get_memory_allocation_function();
  pugi::deallocation_function deallocate_ = pugi::get_memory_deallocation_function();
};

// Every kind of edit, each repeated many times on a small document: what is
// removed or replaced, and what was made and dropped, is given back, so the
// document's memory stays where it was after the first edits.
TEST(XmlMemory, EditsOfALongLivedDocumentKeepItsMemoryBounded) {
  // Stands before the document so that it is destroyed after it: the document's blocks are counted
  // both when taken and when given back.
  DocumentMemory memory;
  Document document;
  ASSERT_TRUE(document.loadXML("<ROW><VALUE>0</VALUE></ROW>"));
  Node row = document.documentElement();
  Node value = row.firstChild();
  // The edits capture `row` and `value` by reference and run in this order on one document. An
  // edit that replaces one of these elements stores the new one in the variable, or the following
  // edits would work on a detached node.
  const struct {
    const char* what;
    int32_t times;
    std::function<void(int32_t)> edit;
  } edits[] = {
      {"text of an element", 100000, [&](int32_t i) { value.text(std::to_string(i)); }},
      {"text while its old node is held", 100000,
       [&](int32_t i) {
         const Node old = value.firstChild();
         const std::string before = old.nodeValue();
         value.text(std::to_string(i));
         // FAIL returns from this lambda and not from the test, so the remaining repeats still run
         // and the test is marked as failed.
         if (old.nodeValue() != before) FAIL() << "the removed text changed";
       }},
      {"replaceChild", 100000,
       [&](int32_t i) {
         Node fresh = document.createElement("VALUE");
         fresh.text(std::to_string(i));
         row.replaceChild(fresh, value);
         // Drops the last handle on the element just replaced, which is the moment its memory can
         // be given back.
         value = fresh;
       }},
      {"appendChild then removeChild", 100000,
       [&](int32_t i) { row.removeChild(row.appendChild(document.createElement("X" + std::to_string(i % 7)))); }},
      {"documentElement", 100000,
       [&](int32_t) {
         Node fresh = document.createElement("ROW");
         // Moves VALUE out of the old ROW before that is replaced, so the old root leaves without
         // it and `value` stays inside the document.
         fresh.appendChild(value);
         document.documentElement(fresh);
         row = fresh;
       }},
      {"nodes made and dropped", 100000,
       [&](int32_t i) {
         // The handles in these three lines are temporaries, so each node is made, changed and
         // dropped within its own statement and never enters the tree.
         document.createElement("E").setAttribute("a", std::to_string(i));
         document.createCDATASection(std::to_string(i));
         document.createAttribute("A").nodeValue(std::to_string(i));
       }},
      {"setNamedItem", 100000,
       [&](int32_t i) {
         Node attribute = document.createAttribute("Key");
         attribute.nodeValue(std::to_string(i));
         row.attributes().setNamedItem(attribute);
       }},
      {"CDATA appended then cleared", 100000,
       [&](int32_t i) {
         value.appendChild(document.createCDATASection(std::to_string(i)));
         value.text(std::to_string(i));
       }},
  };
  for (const auto& e : edits) {
    // The first thousand repeats let the document reach its working size, and what it takes up to
    // then is not held against it.
    for (int32_t i = 0; i < 1000; ++i) e.edit(i);
    const int64_t settled = DocumentMemory::Bytes();
    for (int32_t i = 1000; i < e.times; ++i) e.edit(i);
    // 99000 edits may add less than 262144 bytes, under 3 bytes for each. Leaving a single node
    // behind at each edit would go far beyond that.
    EXPECT_LT(DocumentMemory::Bytes() - settled, 256 * 1024) << e.what;
  }
  // The last repeat has number 99999. Key comes from the setNamedItem edit and the text from the
  // CDATA edit, which ends by clearing VALUE; the nodes made and removed in between have left no
  // trace.
  EXPECT_EQ(document.xml(), "<ROW Key=\"99999\"><VALUE>99999</VALUE></ROW>");
}

// A removed subtree lives while any handle refers to any node of it, and is
// given back when the last one goes.
TEST(XmlMemory, ARemovedSubtreeIsGivenBackWhenItsLastHandleGoes) {
  DocumentMemory memory;
  Document document;
  ASSERT_TRUE(document.loadXML("<DATA/>"));
  Node data = document.documentElement();
  const int64_t empty = DocumentMemory::Bytes();
  Node block = document.createElement("BLOCK");
  for (int32_t i = 0; i < 10000; ++i) block.appendChild(document.createElement("ROW")).text(std::to_string(i));
  data.appendChild(block);
  const int64_t full = DocumentMemory::Bytes();
  // Makes sure the subtree is large enough for the two bounds below to mean something: 100000
  // bytes and a tenth must both be clearly less than the whole.
  ASSERT_GT(full - empty, 500000);

  data.removeChild(block);
  // A handle to the text inside the last ROW, two levels below BLOCK. The list from childNodes is
  // a temporary, so once `block` is cleared this handle alone holds the removed subtree.
  Node last = block.childNodes().item(9999).firstChild();
  block = Node();
  // At most 100000 bytes may have been given back at this point: one handle to one text keeps the
  // whole removed subtree and not just its own branch.
  EXPECT_GT(DocumentMemory::Bytes() - empty, full - empty - 100000);  // kept by `last`
  EXPECT_EQ(last.nodeValue(), "9999");
  last = Node();
  EXPECT_LT(DocumentMemory::Bytes() - empty, (full - empty) / 10);
  EXPECT_EQ(document.xml(), "<DATA/>");
}

// A walk's handle, moved along, lets go of the node it has left.
TEST(XmlMemory, AWalkLetsGoOfTheNodesItHasLeft) {
  DocumentMemory memory;
  Document document;
  ASSERT_TRUE(document.loadXML("<DATA/>"));
  Node data = document.documentElement();
  const int64_t empty = DocumentMemory::Bytes();
  Node block = document.createElement("BLOCK");
  for (int32_t i = 0; i < 10000; ++i) block.appendChild(document.createElement("ROW")).text(std::to_string(i));
  data.appendChild(block);
  data.appendChild(document.createElement("END"));
  const int64_t full = DocumentMemory::Bytes();

  ElementWalk walk(data);
  ASSERT_TRUE(walk.Next());
  // The first step stands on BLOCK, this one on END. From here on the walk must hold nothing of
  // BLOCK, or the memory would stay near `full` when BLOCK is removed and its handle dropped.
  ASSERT_TRUE(walk.Next());
  data.removeChild(block);
  block = Node();
  EXPECT_LT(DocumentMemory::Bytes() - empty, (full - empty) / 10);
  EXPECT_EQ(walk.Current().xml(), "<END/>");
}

// Handles to removed nodes, and to nodes inside removed subtrees, keep
// reading and editing what they refer to while the memory around them is
// given back and taken again (run under ASan).
TEST(XmlMemory, HandlesToRemovedNodesStaySafe) {
  Document document;
  ASSERT_TRUE(document.loadXML("<R><A a='1'><B>b<C>c</C></B></A><D>d</D></R>"));
  Node root = document.documentElement();
  // The handles below refer to different depths and kinds: elements, texts, an attribute and a
  // list. Each has to keep its part of the tree by itself when the others go.
  Node a = root.firstChild();
  Node b = a.firstChild();
  Node c = b.childNodes().item(1);
  Node cText = c.firstChild();
  Node attribute = a.attributes().item(0);
  Node dText = root.childNodes().item(1).firstChild();
  NodeList underA = a.getElementsByTagName("*");

  root.removeChild(a);
  // A is gone, so D now stands at position 0. Its old text is detached by this call, while `dText`
  // still refers to it.
  root.childNodes().item(0).text("new");  // D's old text goes
  // Dropping these two must not free A or B: the handles on C, its text and the attribute, and the
  // list, still hold the removed subtree.
  a = Node();
  b = Node();
  // Churn: nodes freed and made again where the removed ones were.
  for (int32_t i = 0; i < 2000; ++i) {
    root.appendChild(document.createElement("N")).text(std::to_string(i));
    // D is at position 0, so position 1 is the N just added.
    root.removeChild(root.childNodes().item(1));
  }

  EXPECT_EQ(attribute.nodeValue(), "1");
  attribute.nodeValue("2");
  EXPECT_EQ(underA.item(0).xml(), "<B>b<C>c</C></B>");
  EXPECT_EQ(underA.item(1).xml(), "<C>c</C>");
  EXPECT_EQ(cText.nodeValue(), "c");
  EXPECT_EQ(dText.nodeValue(), "d");
  EXPECT_FALSE(dText.nextSibling());
  // With the list and the attribute let go, C and its text are the last nodes held in the removed
  // subtree. Moving C out then leaves A and B with no handle.
  underA = NodeList();
  attribute = Node();

  // C goes back into the document; the rest of the removed subtree is freed.
  root.appendChild(c);
  EXPECT_EQ(document.xml(), "<R><D>new</D><C>c</C></R>");
  // `cText` went back into the document along with C, so a change through it shows in the document
  // again.
  cText.nodeValue("changed");
  EXPECT_EQ(document.xml(), "<R><D>new</D><C>changed</C></R>");
  root.appendChild(dText);
  EXPECT_EQ(document.xml(), "<R><D>new</D><C>changed</C>d</R>");

  // An attribute set through the map keeps its element alive on its own.
  Node element = document.createElement("E");
  Node set = document.createAttribute("k");
  set.nodeValue("v");
  element.attributes().setNamedItem(set);
  root.appendChild(element);
  root.removeChild(element);
  // From here `set` alone holds the removed element. The loop then makes elements with an
  // attribute of the same name, so that a freed attribute would be likely to be overwritten before
  // it is read.
  element = Node();
  for (int32_t i = 0; i < 2000; ++i) document.createElement("F").setAttribute("k", std::to_string(i));
  EXPECT_EQ(set.nodeValue(), "v");
  EXPECT_EQ(set.xml(), "k=\"v\"");
}

}  // namespace
}  // namespace runtime::xml
