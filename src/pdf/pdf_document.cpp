#include "pdf/pdf_document.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <system_error>

#include "base/output_file.h"
#include "base/work_buffer.h"
#include "image/dib_image.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"

namespace folivant::pdf {

namespace {

namespace fs = std::filesystem;

// ---- What a page file holds ----

enum class Kind { kJpeg, kPng, kPixels };

struct PictureInfo {
  Kind kind = Kind::kPixels;
  int32_t width = 0, height = 0;
  int32_t components = 3;             // 1 gray, 3 colour
  bool jpegWithoutTransform = false;  // a JPEG whose three components are RGB, not YCbCr
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

uint32_t bigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A PNG whose compressed data a PDF can hold as it is: 8 bits, gray or RGB, not interlaced. The
// picture's decoder in the PDF then undoes the same per-row filters the PNG uses.
bool readPngHeader(std::FILE* file, PictureInfo& info) {
  std::array<uint8_t, 33> head{};  // signature, IHDR's length, type, 13 bytes and CRC
  if (std::fread(head.data(), 1, head.size(), file) != head.size()) return false;
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) return false;
  if (bigEndian32(&head[8]) != 13 || std::memcmp(&head[12], "IHDR", 4) != 0) return false;
  const uint32_t width = bigEndian32(&head[16]), height = bigEndian32(&head[20]);
  const uint8_t depth = head[24], colour = head[25], interlace = head[28];
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (depth != 8 || (colour != 0 && colour != 2) || interlace != 0) return false;
  info.kind = Kind::kPng;
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  info.components = colour == 0 ? 1 : 3;
  return true;
}

// Any other picture (BMP pages, PNG or JPEG variants the PDF cannot take over) is decoded: its
// size, and whether every pixel is gray, which then takes one byte instead of three.
bool inspectPixels(const fs::path& path, PictureInfo& info, std::string& error) {
  ImageSlots slots;
  ImageError readError = ImageError::kNone;
  if (loadImageFile(path, slots, &readError) == 0) {
    error = path.string() + ": " + imageErrorText(readError);
    return false;
  }
  const OwnedDibImage picture = takeLoaded(slots);
  info.kind = Kind::kPixels;
  info.width = dibWidth(picture.get());
  info.height = dibHeight(picture.get());
  bool gray = true;
  for (int32_t y = 0; y < info.height && gray; ++y) {
    const uint8_t* p = dibRow(picture.get(), y);
    for (int32_t x = 0; x < info.width; ++x, p += 3) {
      if (p[0] != p[1] || p[1] != p[2]) {
        gray = false;
        break;
      }
    }
  }
  info.components = gray ? 1 : 3;
  return true;
}

bool inspectPicture(const fs::path& path, PictureInfo& info, std::string& error) {
  OwnedFile file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    error = path.string() + ": " + std::generic_category().message(errno);
    return false;
  }
  const int first = std::fgetc(file.get()), second = std::fgetc(file.get());
  std::rewind(file.get());
  if (first == 0xFF && second == 0xD8) {
    JpegHeader jpeg;
    if (readJpegHeader(file.get(), jpeg) != 0) {
      const bool usable = jpeg.precision == 8 && (jpeg.components == 1 || jpeg.components == 3);
      info.kind = Kind::kJpeg;
      info.width = jpeg.width;
      info.height = jpeg.height;
      info.components = jpeg.components;
      info.jpegWithoutTransform = jpeg.rgbWithoutTransform;
      if (usable) return true;
    }
  } else if (first == kPngSignature[0] && second == kPngSignature[1]) {
    if (readPngHeader(file.get(), info)) return true;
  }
  file.reset();
  return inspectPixels(path, info, error);
}

// ---- The picture's data, read while the PDF is written ----

// Gives a page file's data to the writer when it asks for it, so that a run of many pages never
// holds more than one of them in memory. Each call gives the same bytes; a file that can no longer
// be read stops the writing.
class PictureData : public QPDFObjectHandle::StreamDataProvider {
 public:
  PictureData(fs::path path, PictureInfo info) : path_(std::move(path)), info_(info) {}

  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    switch (info_.kind) {
      case Kind::kJpeg:
        return copyFile(pipeline);
      case Kind::kPng:
        return copyPngData(pipeline);
      case Kind::kPixels:
        return compressPixels(pipeline);
    }
  }

 private:
  [[noreturn]] void failed(const std::string& why) const {
    throw std::runtime_error(path_.string() + ": " + why);
  }

  OwnedFile open() const {
    OwnedFile file(std::fopen(path_.c_str(), "rbe"));
    if (!file) failed(std::generic_category().message(errno));
    return file;
  }

  void copyFile(Pipeline* pipeline) const {
    OwnedFile file = open();
    std::vector<unsigned char> buffer(1 << 16);
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
      pipeline->write(buffer.data(), count);
    }
    if (std::ferror(file.get()) != 0) failed("read error");
    pipeline->finish();
  }

  // The contents of the IDAT chunks in order: one zlib stream, as the PDF's FlateDecode wants.
  void copyPngData(Pipeline* pipeline) const {
    OwnedFile file = open();
    if (std::fseek(file.get(), 8, SEEK_SET) != 0) failed("read error");
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
      std::array<uint8_t, 8> chunk{};
      if (std::fread(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
        failed("cut short");
      }
      uint64_t length = bigEndian32(chunk.data());
      if (std::memcmp(&chunk[4], "IEND", 4) == 0) break;
      const bool data = std::memcmp(&chunk[4], "IDAT", 4) == 0;
      while (length > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
        if (std::fread(buffer.data(), 1, part, file.get()) != part) failed("cut short");
        if (data) pipeline->write(buffer.data(), part);
        length -= part;
      }
      if (std::fseek(file.get(), 4, SEEK_CUR) != 0) failed("cut short");  // the CRC
    }
    pipeline->finish();
  }

  void compressPixels(Pipeline* pipeline) const {
    ImageSlots slots;
    ImageError readError = ImageError::kNone;
    if (loadImageFile(path_, slots, &readError) == 0) failed(imageErrorText(readError));
    const OwnedDibImage picture = takeLoaded(slots);
    if (dibWidth(picture.get()) != info_.width || dibHeight(picture.get()) != info_.height) {
      failed("changed while the PDF was written");
    }
    Pl_Flate flate("page pixels", pipeline, Pl_Flate::a_deflate);
    std::vector<unsigned char> row(static_cast<size_t>(info_.width) *
                                   static_cast<size_t>(info_.components));
    for (int32_t y = 0; y < info_.height; ++y) {
      const uint8_t* p = dibRow(picture.get(), y);
      // DIB rows hold blue, green, red; the PDF wants red, green, blue, or the one gray value.
      for (int32_t x = 0; x < info_.width; ++x, p += 3) {
        if (info_.components == 1) {
          row[static_cast<size_t>(x)] = p[0];
        } else {
          row[3 * static_cast<size_t>(x)] = p[2];
          row[3 * static_cast<size_t>(x) + 1] = p[1];
          row[3 * static_cast<size_t>(x) + 2] = p[0];
        }
      }
      flate.write(row.data(), row.size());
    }
    flate.finish();
  }

  fs::path path_;
  PictureInfo info_;
};

QPDFObjectHandle pictureObject(QPDF& pdf, const fs::path& path, const PictureInfo& info) {
  QPDFObjectHandle picture = QPDFObjectHandle::newStream(&pdf);
  QPDFObjectHandle dict = picture.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/ColorSpace",
                  QPDFObjectHandle::newName(info.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
  QPDFObjectHandle filter = QPDFObjectHandle::newName("/FlateDecode");
  QPDFObjectHandle parameters = QPDFObjectHandle::newNull();
  if (info.kind == Kind::kJpeg) {
    filter = QPDFObjectHandle::newName("/DCTDecode");
    if (info.jpegWithoutTransform) {
      parameters = QPDFObjectHandle::newDictionary();
      parameters.replaceKey("/ColorTransform", QPDFObjectHandle::newInteger(0));
    }
  } else if (info.kind == Kind::kPng) {
    // Predictor 15: each row starts with its PNG filter type byte.
    parameters = QPDFObjectHandle::newDictionary();
    parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parameters.replaceKey("/Colors", QPDFObjectHandle::newInteger(info.components));
    parameters.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(info.width));
  }
  picture.replaceStreamData(std::make_shared<PictureData>(path, info), filter, parameters);
  // Written exactly as given: the writer neither decodes nor compresses it, and so asks for the
  // data once instead of trying a filter first and asking again.
  picture.setFilterOnWrite(false);
  return picture;
}

// ---- The invisible text ----

// Every glyph of the text font is declared half an em wide: a word's width is then known from its
// length alone and each word is stretched onto its box with a horizontal scaling. The glyphs are
// never painted, so their real shapes do not matter; what a reader copies is the text.
constexpr int32_t kGlyphWidth = 500;
constexpr int32_t kFirstCode = 32, kLastCode = 255;

QPDFObjectHandle textFont(QPDF& pdf) {
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
  font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(kFirstCode));
  font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(kLastCode));
  QPDFObjectHandle widths = QPDFObjectHandle::newArray();
  for (int32_t code = kFirstCode; code <= kLastCode; ++code) {
    widths.appendItem(QPDFObjectHandle::newInteger(kGlyphWidth));
  }
  font.replaceKey("/Widths", widths);
  return pdf.makeIndirectObject(font);
}

// The WinAnsiEncoding code of a Unicode character, or 0 when it has none.
uint8_t winAnsiCode(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  struct Pair {
    char32_t unicode;
    uint8_t code;
  };
  static constexpr Pair kHigh[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84},
                                   {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88},
                                   {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
                                   {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93},
                                   {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
                                   {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
                                   {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (const Pair& pair : kHigh) {
    if (pair.unicode == c) return pair.code;
  }
  return 0;
}

}  // namespace

std::string winAnsiText(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    for (int k = 1; k < length; ++k) {
      const size_t at = i + static_cast<size_t>(k);
      const auto next = at < utf8.size() ? static_cast<unsigned char>(utf8[at]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    static constexpr const char* kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
    if (c >= 0xFB00 && c <= 0xFB04) {
      out += kLigatures[c - 0xFB00];
    } else if (const uint8_t code = winAnsiCode(c); code != 0) {
      out += static_cast<char>(code);
    } else {
      out += '?';
    }
  }
  return out;
}

namespace {

// Three decimals with a point whatever the locale, as the content syntax wants them.
std::string number(double value) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  return error == std::errc() ? std::string(text, end) : "0";
}

// The page's content: the picture over the whole page, then each word in text render mode 3
// (neither filled nor stroked), on its line's baseline, as high as its line, as wide as its box.
std::string pageContent(const PdfPage& page, const PictureInfo& info) {
  std::string content =
      "q " + number(page.widthPt) + " 0 0 " + number(page.heightPt) + " 0 0 cm /Im0 Do Q\n";
  if (page.words.empty()) return content;
  const double scaleX = page.widthPt / info.width, scaleY = page.heightPt / info.height;
  content += "BT 3 Tr\n";
  for (const OcrWord& word : page.words) {
    const std::string text = winAnsiText(word.text);
    if (text.empty() || word.right <= word.left) continue;
    const double size = std::max(1.0, word.lineHeight * scaleY);
    const double width = (word.right - word.left) * scaleX;
    const double natural = static_cast<double>(text.size()) * kGlyphWidth / 1000.0 * size;
    content += "/F0 " + number(size) + " Tf " + number(100.0 * width / natural) + " Tz 1 0 0 1 " +
               number(word.left * scaleX) + " " + number(page.heightPt - word.baseline * scaleY) +
               " Tm " + QPDFObjectHandle::newString(text).unparse() + " Tj\n";
  }
  content += "ET\n";
  return content;
}

void addPage(QPDF& pdf, QPDFPageDocumentHelper& pages, const PdfPage& page, const PictureInfo& info,
             QPDFObjectHandle& font) {
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", pictureObject(pdf, page.image, info));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  if (!page.words.empty()) {
    if (font.isNull()) font = textFont(pdf);
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F0", font);
    resources.replaceKey("/Font", fonts);
  }
  QPDFObjectHandle box = QPDFObjectHandle::newArray();
  for (const double value : {0.0, 0.0, page.widthPt, page.heightPt}) {
    box.appendItem(QPDFObjectHandle::newReal(value, 3));
  }
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  dict.replaceKey("/MediaBox", box);
  dict.replaceKey("/Resources", resources);
  dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, pageContent(page, info)));
  pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
}

}  // namespace

bool writePdf(const std::vector<PdfPage>& pages, std::FILE* stream, const std::string& name,
              std::string& error) noexcept {
  try {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    QPDFObjectHandle font = QPDFObjectHandle::newNull();
    for (const PdfPage& page : pages) {
      PictureInfo info;
      if (!inspectPicture(page.image, info, error)) return false;
      addPage(pdf, helper, page, info, font);
    }
    // The writer hands over a few kilobytes at a time; a larger buffer saves most of the calls.
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 20);
    QPDFWriter writer(pdf);
    // The stream stays open: the writer does not report what only flushing finds (a full disk,
    // a file size limit), which its owner checks before the file takes its name.
    writer.setOutputFile(name.c_str(), stream, false);
    // Only the page contents, which have no filter, are compressed; nothing is decoded.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    if (std::ferror(stream) != 0) {
      error = "cannot write " + name + ": " + std::generic_category().message(errno);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

bool savePdf(const std::vector<PdfPage>& pages, const fs::path& target, bool replace,
             std::string& error) noexcept {
  try {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    OutputFile file(folder);
    if (!file.ok()) {
      error = "cannot create a file in " + folder.string() + ": " +
              std::generic_category().message(file.error());
      return false;
    }
    if (!writePdf(pages, file.stream(), target.string(), error)) return false;
    if (const int failed = file.finishWriting(); failed != 0) {
      error = "cannot write " + target.string() + ": " + std::generic_category().message(failed);
      return false;
    }
    // Like the page files it is not forced to disk before it takes its name: a stopped or failed
    // run leaves no PDF either way, and forcing it would cost a noticeable part of a short run.
    const int result = replace ? file.replace(target) : file.publish(target);
    if (result == 0) return true;
    error = result == EEXIST && !replace ? target.string() + " appeared during the run; it was kept"
                                         : "cannot write " + target.string() + ": " +
                                               std::generic_category().message(result);
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

}  // namespace folivant::pdf
