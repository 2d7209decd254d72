// Reads one answer of the view link as the globe viewer does, with a real XML parser, for the
// end-to-end scripts:
//   kml_probe start FILE   a KML 2.2 document with a network link: prints the link's href
//   kml_probe view FILE    a KML 2.2 document with a camera: prints longitude, latitude,
//                          altitude, heading, tilt and roll, each a finite number
// Exits 1 with the reason on the error stream when the file is not such a document.
#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const char* const kKmlNamespace = "http://www.opengis.net/kml/2.2";

int fail(const std::string& why) {
    std::fprintf(stderr, "kml_probe: %s\n", why.c_str());
    return 1;
}

// The text of the one element of that name in the KML namespace, or false.
bool onlyText(Poco::XML::Document* doc, const std::string& name, std::string& text) {
    Poco::AutoPtr<Poco::XML::NodeList> nodes = doc->getElementsByTagNameNS(kKmlNamespace, name);
    if (nodes->length() != 1) return false;
    text = nodes->item(0)->innerText();
    return true;
}

bool isFiniteNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "view"))
        return fail("usage: kml_probe start|view FILE");
    const std::string mode = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[2]);
    std::stringstream text;
    text << in.rdbuf();

    Poco::AutoPtr<Poco::XML::Document> doc;
    try {
        Poco::XML::DOMParser parser;
        doc = parser.parseString(text.str());
    } catch (const Poco::Exception& e) {
        return fail("not well-formed XML: " + e.displayText());
    }
    Poco::XML::Element* root = doc->documentElement();
    if (!root || root->localName() != "kml" || root->namespaceURI() != kKmlNamespace)
        return fail("the root is not a KML 2.2 kml element");

    if (mode == "start") {
        std::string href;
        if (!onlyText(doc, "href", href)) return fail("no single link href");
        std::printf("%s\n", href.c_str());
        return 0;
    }
    std::string line;
    for (const char* name : {"longitude", "latitude", "altitude", "heading", "tilt", "roll"}) {
        std::string value;
        if (!onlyText(doc, name, value)) return fail(std::string("no single ") + name);
        if (!isFiniteNumber(value)) return fail(std::string(name) + " is not a finite number: \"" + value + "\"");
        line += (line.empty() ? "" : " ") + value;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}
