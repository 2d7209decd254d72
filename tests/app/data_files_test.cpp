// The shipped data folder: the view template fills into well-formed KML, the start file points
// the globe viewer at our port.
#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ofUtils.h"

namespace {
// Reads the named shipped file as raw bytes from the project's data folder.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(PROJECT_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Text of the first element with this tag anywhere in the document, or "<missing>" so that a
// failed comparison shows the tag was absent rather than empty.
std::string firstText(Poco::XML::Document* doc, const std::string& tag) {
    Poco::AutoPtr<Poco::XML::NodeList> nodes = doc->getElementsByTagName(tag);
    return nodes->length() ? nodes->item(0)->innerText() : std::string("<missing>");
}

// Seven '*' placeholders split the template into eight pieces, and the fill puts values[i] between
// pieces[i] and pieces[i + 1]. Only six of the seven filled values are then found again by tag.
TEST(DataFiles, ViewTemplateHasSevenPlacesAndFillsIntoWellFormedKml) {
    const std::string tmpl = readData("refresh.kml");
    EXPECT_EQ(std::count(tmpl.begin(), tmpl.end(), '*'), 7);
    const std::vector<std::string> pieces = ofSplitString(tmpl, "*");
    ASSERT_EQ(pieces.size(), 8u);
    const char* values[] = {"253.668", "2.148600", "42.904200", "7.000", "253.6685", "74.8950", "-0.000"};
    std::string filled = pieces[0];
    // For i = 0 this appends "253.668" and pieces[1]; after i = 6 the text ends with pieces[7], so
    // nothing of the template is lost.
    for (int i = 0; i < 7; ++i) filled += values[i] + pieces[i + 1];

    Poco::XML::DOMParser parser;
    // Parsing the filled text is the well-formedness check: parseString throws on malformed XML,
    // which fails the test.
    Poco::AutoPtr<Poco::XML::Document> doc = parser.parseString(filled);
    EXPECT_EQ(doc->documentElement()->namespaceURI(), "http://www.opengis.net/kml/2.2");
    EXPECT_EQ(firstText(doc, "longitude"), "2.148600");
    EXPECT_EQ(firstText(doc, "latitude"), "42.904200");
    EXPECT_EQ(firstText(doc, "altitude"), "7.000");
    EXPECT_EQ(firstText(doc, "heading"), "253.6685");
    EXPECT_EQ(firstText(doc, "tilt"), "74.8950");
    EXPECT_EQ(firstText(doc, "roll"), "-0.000");
}

// The viewer fetches the filled template from the program's own server on port 10000, again and
// again on an interval.
TEST(DataFiles, StartFilePollsTheViewOnOurPort) {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> doc = parser.parseString(readData("Tavik.kml"));
    EXPECT_EQ(firstText(doc, "href"), "http://localhost:10000/refresh.kml");
    EXPECT_EQ(firstText(doc, "refreshMode"), "onInterval");
}
}  // namespace
