// SVG files made to cost librsvg more than a drawing should, each in a way
// the check before librsvg does not cost: a filter named in a style sheet,
// a reference written with character references, a picture embedded once
// and drawn thousands of times, groups drawn offscreen one inside another,
// pictures that are small as files and vast as pixels, content brought in
// from a data: address. Each must end with one line or be prepared within
// the decoding's caps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder_files.hpp"
#include "picture_files.hpp"

namespace zorvanel::test {

inline std::string base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : bytes) {
        bits = bits << 8 | static_cast<std::uint8_t>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kDigits[bits >> held & 63];
        }
    }
    if (held > 0) {
        out += kDigits[bits << (6 - held) & 63];
    }
    return out + std::string((4 - out.size() % 4) % 4, '=');
}

inline std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

inline const std::string kSvgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"96\" "
                                    "height=\"64\">";
inline const std::string kSvgClose = "</svg>";
inline const std::string kCanvasRect = "<rect width=\"96\" height=\"64\"";
inline const std::string kBlur = "<filter id=\"b\"><feGaussianBlur stdDeviation=\"30\"/></filter>";

// Groups u1 to u`levels`, each drawing the one below ten times, over one
// square u0, in <defs>; `hash` is how each <use> writes the '#' of its
// reference.
inline std::string grown_uses(int levels, const std::string& hash) {
    std::string defs = "<defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= levels; ++level) {
        defs +=
            "<g id=\"u" + std::to_string(level) + "\">" +
            repeated("<use xlink:href=\"" + hash + "u" + std::to_string(level - 1) + "\"/>", 10) +
            "</g>";
    }
    return defs + "</defs>";
}

inline std::string png_address(const std::string& png) {
    return "data:image/png;base64," + base64(png);
}

struct SvgAttack {
    const char* what;
    std::string file;
};

inline std::vector<SvgAttack> svg_attacks() {
    // A flat picture of 16 megapixels, a few kilobytes as a PNG.
    const std::string vast = png_address(png_of(flat(4096, 4096, 90)));
    const std::string order_21 = "<filter id=\"k\"><feConvolveMatrix order=\"21\" kernelMatrix=\"" +
                                 repeated("1 ", 21 * 21) +
                                 "\"/></filter><rect width=\"9\" height=\"9\" filter=\"url(#k)\"/>";
    // A document of that kernel, and its address.
    const std::string kernel_document =
        "data:image/svg+xml;base64," +
        base64("<svg xmlns=\"http://www.w3.org/2000/svg\">" + order_21 + "</svg>");
    // Lines criss-crossing the canvas in one path.
    std::string crossing = "M0 0";
    for (int i = 0; i < 8000; ++i) {
        crossing += i % 2 == 0 ? " L96 " + std::to_string(i % 64) : " L0 " + std::to_string(i % 61);
    }
    return {
        {"a thousand blurs",
         kSvgOpen + kBlur + repeated(kCanvasRect + " filter=\"url(#b)\"/>", 1000) + kSvgClose},
        {"a long path of crossing lines", kSvgOpen + "<path d=\"" + crossing + "\"/>" + kSvgClose},
        {"a long text",
         kSvgOpen + "<text y=\"30\">" + std::string(20000, 'W') + "</text>" + kSvgClose},
        {"a blur named by a style sheet on 20000 squares",
         kSvgOpen + "<style>rect{filter:url(#b)}</style>" + kBlur +
             repeated(kCanvasRect + "/>", 20000) + kSvgClose},
        {"uses grown a hundred million times through &#35; in href",
         kSvgOpen + grown_uses(8, "&#35;") + "<use xlink:href=\"&#35;u8\"/>" + kSvgClose},
        {"a mask of a thousand uses named by url(&#35;) on 1000 squares",
         kSvgOpen + grown_uses(3, "#") + "<mask id=\"m\"><use xlink:href=\"#u3\"/></mask>" +
             repeated(kCanvasRect + " mask=\"url(&#35;m)\"/>", 1000) + kSvgClose},
        {"a blur reached through character references on 5000 squares",
         kSvgOpen + kBlur +
             repeated(kCanvasRect + " filter=\"&#x75;&#x72;&#x6C;&#x28;&#x23;b&#x29;\"/>", 5000) +
             kSvgClose},
        {"5000 uses of one embedded picture of 16 megapixels",
         kSvgOpen + "<defs><image id=\"p\" width=\"96\" height=\"64\" href=\"" + vast +
             "\"/></defs>" + repeated("<use xlink:href=\"#p\"/>", 5000) + kSvgClose},
        {"250 groups of opacity nested", kSvgOpen + repeated("<g opacity=\"0.99\">", 250) +
                                             "<circle cx=\"48\" cy=\"32\" r=\"30\"/>" +
                                             repeated("</g>", 250) + kSvgClose},
        {"16 embedded pictures of 16 megapixels",
         kSvgOpen + repeated("<image width=\"96\" height=\"64\" href=\"" + vast + "\"/>", 16) +
             kSvgClose},
        {"a kernel librsvg cannot hold, brought in by xi:include of a data: address",
         kSvgOpen +
             "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" parse=\"xml\" "
             "href=\"data:application/xml;base64," +
             base64("<g xmlns=\"http://www.w3.org/2000/svg\">" + order_21 + "</g>") + "\"/>" +
             kSvgClose},
        {"that kernel in a document drawn by <use>",
         kSvgOpen + "<use xlink:href=\"" + kernel_document + "#k\"/>" + kSvgClose},
        {"that kernel in a document named by url()",
         kSvgOpen + kCanvasRect + " filter=\"url(" + kernel_document + "#k)\"/>" + kSvgClose},
        {"that kernel in a document named by a style sheet", kSvgOpen + "<style>rect{filter:url(" +
                                                                 kernel_document + "#k)}</style>" +
                                                                 kCanvasRect + "/>" + kSvgClose},
        {"that kernel named by a style sheet through a CSS escape",
         kSvgOpen + "<style>rect{filter:url(\\64 ata" + kernel_document.substr(4) + "#k)}</style>" +
             kCanvasRect + "/>" + kSvgClose},
        {"that kernel's address cut in two by a comment in a style sheet",
         kSvgOpen + "<style>rect{filter:url(da<!-- -->" + kernel_document.substr(2) +
             "#k)}</style>" + kCanvasRect + "/>" + kSvgClose},
        {"that kernel's order written with character references",
         kSvgOpen + "<filter id=\"k\"><feConvolveMatrix order=\"2&#49;\" kernelMatrix=\"" +
             repeated("1&#32;", 21 * 21) +
             "\"/></filter><rect width=\"9\" height=\"9\" filter=\"url(#k)\"/>" + kSvgClose},
        {"that kernel's order written with an entity",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY o \"21\"><!ENTITY s \" \">]>" + kSvgOpen +
             "<filter id=\"k\"><feConvolveMatrix order=\"&o;\" kernelMatrix=\"" +
             repeated("1&s;", 21 * 21) +
             "\"/></filter><rect width=\"9\" height=\"9\" filter=\"url(#k)\"/>" + kSvgClose},
    };
}

} // namespace zorvanel::test
