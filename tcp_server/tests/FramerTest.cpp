/*
 * Tests the framers that cut a byte stream into JSON or XML documents, and the writers that turn a
 * tree back into text. Framed records trees and errors as strings in a single list, so their order
 * is checked as well. checkEverySplit() feeds the same stream in different cuts, as block
 * boundaries must not change the result. The tests of limits, resets and throwing slots finish
 * with a good document, which must come through to show that no earlier state is left.
 */
#include <tcp_server/JsonStreamToPropertyTree.h>
#include <tcp_server/PropertyTreeToJsonStream.h>
#include <tcp_server/PropertyTreeToXmlStream.h>
#include <tcp_server/StreamLimits.h>
#include <tcp_server/XmlStreamToPropertyTree.h>

#include <gtest/gtest.h>

#include "Bytes.h"
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using boost::property_tree::ptree;
using korvanta::intercoms::MAX_DOCUMENT_BYTES;
using korvanta::intercoms::json::JsonStreamToPropertyTree;
using korvanta::intercoms::json::PropertyTreeToJsonStream;
using korvanta::intercoms::xml::PropertyTreeToXmlStream;
using korvanta::intercoms::xml::XmlStreamToPropertyTree;
using korvanta::test::Bytes;

const std::string STRAY_BRACE =
    "error:Encountered closing '}' without matching opening '{'. Unable to determine start and "
    "end of JSON data.";
const std::string CLOSING_TAG =
    "error:XML Closing Tag Validation Error: XML Stream Invalid. Resetting";
// Any error text (the readers' own texts are Boost's).
const std::string ANY_ERROR = "error:*";

using korvanta::test::bytes;

// A tree as one line: key=value, children in braces.
std::string flat(const ptree& tree)
{
    // A node with the value 2 and an empty child c gives "2{c=}". Array elements have empty keys,
    // so the array ["x","y"] gives "{=x,=y}".
    std::string text = tree.data();
    if (!tree.empty()) {
        text += "{";
        bool first = true;
        for (const auto& child : tree) {
            text += (first ? "" : ",") + child.first + "=" + flat(child.second);
            first = false;
        }
        text += "}";
    }
    return text;
}

// What a framer reported, in order: "tree:<flat>" or "error:<text>".
template <typename Framer>
struct Framed
{
    Framer framer;
    std::vector<std::string> events;

    Framed()
    {
        // The slots capture `this`, so a Framed must stay where it was constructed: a copy's slots
        // would still write to the first object's events.
        framer.connect([this](ptree tree) { events.push_back("tree:" + flat(tree)); });
        framer.connectError([this](std::string text) { events.push_back("error:" + text); });
    }

    // Each << is one call of slot(), so a chain of them stands for consecutive blocks of the
    // stream.
    Framed& operator<<(const std::string& text)
    {
        framer.slot(bytes(text));
        return *this;
    }
};

template <typename Framer>
void expectEvents(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    // Has to stop here on a difference, as the loop uses one index for both lists. It leaves this
    // function only, and the caller goes on to the next split.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i] == ANY_ERROR) {
            // rfind() with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(actual[i].rfind("error:", 0), 0u) << actual[i];
        } else {
            EXPECT_EQ(actual[i], expected[i]);
        }
    }
}

struct FramerCase
{
    const char* name;
    std::string stream;
    std::vector<std::string> events;
};

// Every case is fed whole, one byte per call, and cut in two at every byte.
template <typename Framer>
void checkEverySplit(const std::vector<FramerCase>& cases)
{
    for (const FramerCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each split gets a framer of its own, so nothing left over from one can hide a fault
            // in the next.
            Framed<Framer> whole;
            whole << c.stream;
            expectEvents<Framer>(whole.events, c.events);
        }
        {
            Framed<Framer> bytewise;
            for (const char byte : c.stream) {
                bytewise << std::string(1, byte);
            }
            expectEvents<Framer>(bytewise.events, c.events);
        }
        // Both parts are non-empty: a stream of 4 bytes is cut at 1, 2 and 3.
        for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
            Framed<Framer> two;
            two << c.stream.substr(0, cut) << c.stream.substr(cut);
            SCOPED_TRACE("cut at " + std::to_string(cut));
            expectEvents<Framer>(two.events, c.events);
        }
    }
}

TEST(JsonFramerTest, FramesTheSameWhateverTheSplit)
{
    // An array of objects comes out as one tree per object, not as one tree. In BraceInsideAString
    // the document ends at the first '}', quoted or not: the reader rejects {"a":"} and the "}
    // left over counts as a stray brace.
    checkEverySplit<JsonStreamToPropertyTree>({
        {"BackToBack", "{\"a\":\"1\"}{\"b\":{\"c\":\"2\"}}", {"tree:{a=1}", "tree:{b={c=2}}"}},
        {"StrayBraceThenObject", " }\n{\"a\":\"1\"}", {STRAY_BRACE, "tree:{a=1}"}},
        {"BraceInsideAString", "{\"a\":\"}\"}", {ANY_ERROR, STRAY_BRACE}},
        {"ArrayOfObjects",
         "[{\"a\":\"1\"},\n {\"b\":[\"x\",\"y\"]}]",
         {"tree:{a=1}", "tree:{b={=x,=y}}"}},
        {"ReaderErrorThenObject", "{\"a\" 1}{\"b\":\"2\"}", {ANY_ERROR, "tree:{b=2}"}},
    });
}

TEST(XmlFramerTest, FramesTheSameWhateverTheSplit)
{
    // In MismatchedClosingTag, </c> resets the framer, so </a> finds no open tag and gives the
    // second error. <a/> leaves the depth alone, and a document is finished only by a closing tag,
    // so it waits and comes out with <b>. A tag name runs to the first space, so with a tab the
    // name is a, the tab and x="1", which </a> does not match. In the last case the tags balance,
    // and it is the reader that refuses the unquoted attribute.
    checkEverySplit<XmlStreamToPropertyTree>({
        {"DeclarationCommentAndNestedNamesakes",
         "<?xml version=\"1.0\"?>\n<!-- <a> not a tag --><a x=\"1\"><a>1</a><a>2</a></a>",
         {"tree:{<xmlcomment>= <a> not a tag ,a={<xmlattr>={x=1},a=1,a=2}}"}},
        {"BackToBack", "<a>1</a>\n<b><c/>2</b>", {"tree:{a=1}", "tree:{b=2{c=}}"}},
        {"MismatchedClosingTag",
         "<a><b></c></a><d>1</d>",
         {CLOSING_TAG, CLOSING_TAG, "tree:{d=1}"}},
        {"SelfClosingRootWaitsForTheNextDocument", "<a/><b>1</b>", {"tree:{a=,b=1}"}},
        {"TabAfterTheNameStaysInTheName", "<a\tx=\"1\">v</a><b>2</b>", {CLOSING_TAG, "tree:{b=2}"}},
        {"CommentHidingAClosingTag", "<a><!-- </a> --></a>", {"tree:{a={<xmlcomment>= </a> }}"}},
        {"CharacterDataAndDocumentType", "<!DOCTYPE a><a><![CDATA[x>y]]></a>", {"tree:{a=x>y}"}},
        {"ArrowBeforeAComment", "<a>x--><!--y--></a>", {"tree:{a=x-->{<xmlcomment>=y}}"}},
        {"ReaderErrorThenDocument", "<a><b x=1></b></a><c>3</c>", {ANY_ERROR, "tree:{c=3}"}},
    });
}

TEST(FramerLimitsTest, DeepNestingIsRefusedAndTheFramerWorksOn)
{
    {
        Framed<JsonStreamToPropertyTree> json;
        // The braces form a single object, so all the excess depth lies in the '[' characters.
        json << "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
        // The exact list below allows one error for this whole block, not one for each closing
        // brace.
        json << std::string(300, '{') + std::string(300, '}');
        json << "{\"after\":\"1\"}";
        expectEvents<JsonStreamToPropertyTree>(json.events,
                                               {ANY_ERROR, ANY_ERROR, "tree:{after=1}"});
        EXPECT_NE(json.events[0].find("nesting"), std::string::npos) << json.events[0];
    }
    {
        std::string opening;
        std::string closing;
        for (int i = 0; i < 300000; ++i) {
            // Each time the depth passes the limit the framer resets and counts again from 0, so
            // these tags are refused many times over, and closing tags without an open one add
            // further errors. That is why only the first and the last event are checked.
            opening += "<e>";
            closing += "</e>";
        }
        Framed<XmlStreamToPropertyTree> xml;
        xml << opening << closing << "<after>1</after>";
        // front() and back() need at least one event.
        ASSERT_FALSE(xml.events.empty());
        EXPECT_NE(xml.events.front().find("nesting"), std::string::npos) << xml.events.front();
        EXPECT_EQ(xml.events.back(), "tree:{after=1}");
    }
}

TEST(FramerLimitsTest, OversizedDocumentsAreRefusedAndTheFramerWorksOn)
{
    // As long as the limit by itself, so anything in front of it takes the document over.
    const std::string filler(MAX_DOCUMENT_BYTES, 'x');
    {
        Framed<JsonStreamToPropertyTree> json;
        // The refusal falls inside the filler, and the closing "} that follows has no opening
        // brace any more.
        json << "{\"a\":\"" << filler << "\"}"
             << "{\"after\":\"1\"}";
        expectEvents<JsonStreamToPropertyTree>(json.events,
                                               {ANY_ERROR, STRAY_BRACE, "tree:{after=1}"});
    }
    {
        Framed<XmlStreamToPropertyTree> xml;
        // With the 3 bytes of <a> in front, the limit is passed at the third-last filler byte. The
        // reset forgets the open tag, so </a> gives the second error, and that reset also drops
        // the last two filler bytes.
        xml << "<a>" << filler << "</a>"
            << "<after>1</after>";
        expectEvents<XmlStreamToPropertyTree>(xml.events,
                                              {ANY_ERROR, CLOSING_TAG, "tree:{after=1}"});
    }
    {
        // The 4 opening bytes and the MAX_DOCUMENT_BYTES - 3 filler bytes make one byte more than
        // the limit. The refusal also has to end the comment state, or <after> would be read as
        // part of the comment.
        Framed<XmlStreamToPropertyTree> unclosedComment;
        // Refused at its last byte, so that no stray byte joins the next document.
        unclosedComment << "<!--" << filler.substr(3) << "<after>1</after>";
        expectEvents<XmlStreamToPropertyTree>(unclosedComment.events,
                                              {ANY_ERROR, "tree:{after=1}"});
    }
}

TEST(FramerResetTest, ResetDropsThePartialDocument)
{
    Framed<JsonStreamToPropertyTree> json;
    json << "{\"a\":{\"b\":\"1\"";
    // Two objects are open at this point; without the reset the next one would be nested in them
    // and no tree would come out.
    json.framer.reset();
    json << "{\"c\":\"2\"}";
    expectEvents<JsonStreamToPropertyTree>(json.events, {"tree:{c=2}"});

    Framed<XmlStreamToPropertyTree> xml;
    xml << "<a><b>1</b>";
    // <a> is still open, so without the reset <c> would become another child of it.
    xml.framer.reset();
    xml << "<c>2</c>";
    expectEvents<XmlStreamToPropertyTree>(xml.events, {"tree:{c=2}"});
}

TEST(FramerErrorTest, SlotExceptionsBecomeErrorsAndTheFramerWorksOn)
{
    Framed<JsonStreamToPropertyTree> json;
    bool fail = true;
    // Added to the recording slot from the constructor, which has already listed the first tree
    // when this one throws. The flag lets the second tree pass.
    json.framer.connect([&](ptree) {
        if (fail) {
            fail = false;
            throw std::runtime_error("application refused");
        }
    });
    json << "{\"a\":\"1\"}{\"b\":\"2\"}";
    EXPECT_EQ(json.events,
              (std::vector<std::string>{"tree:{a=1}", "error:application refused", "tree:{b=2}"}));
}

// Keeps texts and errors in separate lists, so a test can require one of them to be empty.
template <typename Writer>
struct Written
{
    Writer writer;
    std::vector<std::string> texts;
    std::vector<std::string> errors;

    Written()
    {
        writer.connect([this](Bytes out) { texts.emplace_back(out.begin(), out.end()); });
        writer.connectError([this](std::string text) { errors.push_back(text); });
    }
};

TEST(WriterTest, WritesTheExactTexts)
{
    ptree one;
    // A property tree stores its values as text, so the number is written as "1", in quotes.
    one.put("key", 1);
    Written<PropertyTreeToJsonStream> json;
    json.writer.slot(one);
    EXPECT_EQ(json.texts, (std::vector<std::string>{"{\"key\":\"1\"}\n"}));

    ptree nested;
    nested.put("root.child", "v");
    // Children of <xmlattr> become attributes. As `other` has nothing else in it, it is written as
    // a tag that closes itself.
    nested.put("root.other.<xmlattr>.id", "7");
    Written<PropertyTreeToXmlStream> xml;
    xml.writer.slot(nested);
    EXPECT_EQ(xml.texts, (std::vector<std::string>{"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                   "<root>\n"
                                                   "    <child>v</child>\n"
                                                   "    <other id=\"7\"/>\n"
                                                   "</root>\n"}));
}

TEST(WriterTest, FailuresBecomeErrorsAndNothingIsProduced)
{
    ptree mixed; // a value and children on one node: no JSON for that
    mixed.put("a", "1");
    mixed.put("a.b", "2");
    Written<PropertyTreeToJsonStream> json;
    json.writer.slot(mixed);
    EXPECT_TRUE(json.texts.empty());
    EXPECT_EQ(json.errors.size(), 1u);

    Written<PropertyTreeToXmlStream> xml;
    // The exception of the slot must not leave writer.slot(); its text arrives as the error.
    xml.writer.connect([](Bytes) { throw std::runtime_error("socket gone"); });
    ptree tree;
    tree.put("a", "1");
    xml.writer.slot(tree);
    EXPECT_EQ(xml.errors, (std::vector<std::string>{"socket gone"}));
}

} // namespace
