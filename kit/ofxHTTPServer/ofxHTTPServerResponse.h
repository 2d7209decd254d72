// The request record the HTTP server hands its listeners: what was asked, and the text to
// answer with.
#pragma once

#include <map>
#include <string>

class ofxHTTPServerResponse {
public:
    // The request path: no query part, percent-decoded.
    std::string url;
    // The body to answer with; empty when the record is made.
    std::string response;
    // The query arguments of the request, name to value.
    std::map<std::string, std::string> requestFields;
    // Names of uploaded files, field name to file name.
    std::map<std::string, std::string> uploadedFiles;
};
