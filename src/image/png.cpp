// PNG files of 0xRRGGBB pixels (libpng), written whole or not at all.
#include "image/png.h"

#include <fcntl.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef near
#undef far
#endif

namespace zp {

namespace {

// The temporary file libpng writes into: every write checked, the first failure kept.
struct Sink {
  int fd = -1;
  int error = 0;  // errno of the first failed write; 0 while none failed
};

// One write's length: at most 1 GiB, in the type the system's write takes (unsigned on Windows).
#ifdef _WIN32
unsigned Chunk(size_t n) { return static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)); }
#else
size_t Chunk(size_t n) { return n < (1u << 30) ? n : (1u << 30); }
#endif

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(sink->fd, data + done, Chunk(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->error = n < 0 ? errno : EIO;
      png_error(png, "write failed");
    }
    done += static_cast<size_t>(n);
  }
}

void FlushData(png_structp) {}

// libpng's own messages go nowhere: the caller reports one line.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Writes the picture through libpng into fd; false with the reason (errno or libpng's) when it
// cannot. Kept apart from the function that owns the file, for setjmp's sake.
bool Encode(const PixelView& image, PixelAspect aspect, Sink& sink, std::string& why) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    why = "cannot set up the PNG writer";
    return false;
  }
  const auto width = static_cast<size_t>(image.width);
  std::vector<png_byte> row(width * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    why = sink.error != 0 ? std::strerror(sink.error) : "the PNG writer failed";
    return false;
  }
  png_set_write_fn(png, &sink, WriteData, FlushData);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (aspect.width != aspect.height) {
    // Pixels per unit: a narrow pixel (width < height) means more of them across.
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect.height),
                 static_cast<png_uint_32>(aspect.width), PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* src = image.pixels + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const PixelView& image, const std::string& path, std::string* error,
              PixelAspect aspect) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (image.width <= 0 || image.height <= 0 || !image.pixels) return fail("empty picture");
  if (aspect.width < 1 || aspect.height < 1) return fail("bad pixel aspect");
  // A new file beside the target (O_EXCL, close-on-exec), renamed over it once whole: the
  // target is never half-written, and a symbolic link there is replaced, never followed.
  std::string tmp = path + ".XXXXXX";
  Sink sink;
#ifdef _WIN32
  // Binary and not inherited; the folder's permissions decide who reads it.
  sink.fd = mkstemp(tmp.data());
  if (sink.fd < 0) return fail(std::strerror(errno));
  std::string why;
  bool ok = true;
#else
  sink.fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (sink.fd < 0) return fail(std::strerror(errno));
  std::string why;
  // mkostemp makes the file 0600; a picture is as readable as any file the user makes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(sink.fd, 0666 & ~mask) == 0;
  if (!ok) why = std::strerror(errno);
#endif
  ok = ok && Encode(image, aspect, sink, why);
  if (::close(sink.fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
#ifdef _WIN32
  // rename() refuses an existing target here; MoveFileEx replaces it in one step.
  if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    why = "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
  }
#else
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
#endif
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(why);
  }
  return true;
}

}  // namespace zp
