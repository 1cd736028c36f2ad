// The XML framer finds tags without searching its scan text again for every byte. This
// test holds it against the plain searching form of the same rules on random streams.
#include <tcp_server/XmlStreamToPropertyTree.h>

#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>

#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using boost::property_tree::ptree;

// Writes a tree as one comparable line, a node's own text first and then its children in braces,
// by recursion. The document <a><b>text</b></a> becomes "{a={b=text;};}".
std::string flatTree(const ptree& tree)
{
    std::string text = tree.data();
    if (!tree.empty()) {
        text += "{";
        for (const auto& child : tree) {
            text += child.first + "=" + flatTree(child.second) + ";";
        }
        text += "}";
    }
    return text;
}

// The rules searched out literally: every byte looks at the whole scan text.
class SearchingXmlFramer
{
public:
    // Holds the same wording that the test's callbacks give the real framer's events, so the two
    // lists can be compared directly.
    std::vector<std::string> events;

    void feed(const std::string& bytes)
    {
        for (const char c : bytes) {
            step(c);
        }
    }

private:
    void step(char c)
    {
        // document_ keeps everything since the last reset for the XML reader, while scan_ holds
        // only what came since the last finished tag or comment.
        document_ += c;
        scan_ += c;
        // Comes before the tag search, so tags inside an open comment are ignored. The two marks
        // may overlap: "<!-->" already opens and ends a comment.
        if (scan_.find("<!--") != std::string::npos) {
            if (scan_.find("-->") != std::string::npos) {
                scan_.clear();
            }
            return;
        }
        const std::size_t b = scan_.rfind('<');
        const std::size_t q = scan_.rfind('>');
        // A tag is complete once a '>' follows the last '<'. Stray marks before it do not count:
        // in "<<a>" the second '<' starts the tag.
        if (b == std::string::npos || q == std::string::npos || b >= q) {
            return;
        }
        const char first = scan_[b + 1];
        // Such tags change no nesting but stay in document_. "</>" also ends here, as its one
        // slash is both first and last, so the name cut out below has at least one character.
        if ((first == '/' && scan_[q - 1] == '/') || first == '?' || first == '!') {
            scan_.clear();
            return;
        }
        if (first == '/') {
            const std::string name = scan_.substr(b + 2, q - b - 2);
            // Names must match to the byte: "</a\t>" closes "<a\t>" but not "<a>".
            if (tags_.empty() || tags_.back() != name) {
                events.push_back("closing tag error");
                reset();
            } else {
                tags_.pop_back();
                // The outermost tag has closed, so document_ now holds a whole document.
                if (tags_.empty()) {
                    read();
                }
            }
        } else {
            // A self-closing tag opens nothing. At the top level it does not trigger a read
            // either, but waits in document_ for the next document to close.
            const std::size_t selfClose = scan_.find("/>", b);
            if (selfClose == std::string::npos || selfClose >= q) {
                // The name ends at the first space or at the '>': "<b x=\"1\">" gives "b". A tab
                // does not end it, so "<a\t>" is named "a\t".
                const std::size_t space = scan_.find(' ', b + 1);
                tags_.push_back(scan_.substr(b + 1, std::min(space, q) - b - 1));
            }
        }
        scan_.clear();
    }

    void read()
    {
        try {
            ptree tree;
            std::istringstream in(document_);
            boost::property_tree::read_xml(in, tree,
                                           boost::property_tree::xml_parser::trim_whitespace);
            events.push_back("tree:" + flatTree(tree));
        } catch (const std::exception&) {
            events.push_back("reader error");
        }
        // Runs after success and failure alike, so a document the reader rejects does not spill
        // into the next one.
        reset();
    }

    void reset()
    {
        document_.clear();
        tags_.clear();
    }

    std::string document_;
    std::string scan_;
    std::deque<std::string> tags_;
};

TEST(XmlFramerEquivalenceTest, RandomStreamsGiveTheSameEventsAsSearching)
{
    // Whole tags are mixed with fragments that can join into new ones, such as "<", "!" and "--"
    // into a comment start.
    const std::vector<std::string> pieces = {
        "<a>", "</a>",  "<b x=\"1\">", "</b>", "<a/>", "<b />", "<!--",  "-->",
        "--",  "<?p?>", "<!D a>",      "text", " ",    "<",     ">",     "/",
        "\t",  "!",     "-",           "</",   "/>",   "<a\t>", "</a\t>"};
    // The fixed seed gives the same streams on every run, so a failure can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) {
            stream += pieces[random() % pieces.size()];
        }
        SearchingXmlFramer expected;
        expected.feed(stream);

        korvanta::intercoms::xml::XmlStreamToPropertyTree framer;
        std::vector<std::string> events;
        framer.connect([&](ptree tree) { events.push_back("tree:" + flatTree(tree)); });
        framer.connectError([&](std::string text) {
            events.push_back(text.find("Closing Tag") != std::string::npos ? "closing tag error"
                                                                           : "reader error");
        });
        // The cut runs from 0 to the full size, so either half may be empty and a tag may be split
        // anywhere. The framer has to carry its state from one call to the next.
        const std::size_t cut = random() % (stream.size() + 1);
        framer.slot(std::vector<std::uint8_t>(stream.begin(), stream.begin() + cut));
        framer.slot(std::vector<std::uint8_t>(stream.begin() + cut, stream.end()));

        ASSERT_EQ(events, expected.events) << "stream: " << stream;
    }
}

} // namespace
