// Copy's view of an alpha image: each row's stretches of visible pels (the
// translucent and opaque runs that follow each other, cut at the ends of
// rows), and per destination format every visible pel's colour as Copy
// writes it there: onto R5G6B5 its 16-bit word, onto X8R8G8B8 its three
// bytes B, G, R (Copy writes the fourth 255). Copy writes every visible
// pel's colour alike, so the vector kernels draw a row of Copy stretch by
// stretch from the view without walking the runs: the words copied as they
// lie, the three bytes widened to four (alpha_vector_copy.h); three bytes
// a pel read instead of four is a quarter less of the traffic that bounds
// a copy onto X8R8G8B8. The image makes its view and the colours of a
// format at the second Copy onto that format by a vector kernel (the
// first draws from the runs: an image copied once costs nothing more than
// its draw); it drops them all whenever the pels change (Encode, a written
// lock, ReadData, FreeData, SetSize, ConvertColors), or finds anything the
// view copies other than it was made of: the blocks of the runs and the
// colours, their counts, the storage format, the size. The coded pels
// themselves stay as they are. Only a draw of a rectangle inside the image
// uses the view.
//
// Its memory: 8 bytes a stretch, 16 a row, and per format the colours, 2
// bytes a visible pel onto R5G6B5 and 3 onto X8R8G8B8, and kLead and
// kPadding more. Stretches average 4 pels or more (kShortest), so the view
// of both formats costs at most 7 bytes a visible pel, 16 a row and 72
// more.
#pragma once

#include <cstdint>

class imgAlpha;

namespace alphaCopyView {

struct Stretch {
  uint32_t start;  // the column of its first pel
  uint32_t count;  // its pels
};

struct Row {
  int64_t first;   // its first stretch
  int64_t colour;  // the index of the colour of its first visible pel
};

// The destination formats of the view's colours: R5G6B5 and X8R8G8B8.
constexpr int kFormats = 2;
constexpr int kColourBytes[kFormats] = {2, 3};
// Bytes before and after each format's colours, which a kernel's block may
// read.
constexpr int kLead = 4, kPadding = 32;

struct View {
  int height;
  Row* rows;  // height + 1: row y's stretches are stretches[rows[y].first] to stretches[rows[y + 1].first]
  Stretch* stretches;
  int64_t stretchCount, colourCount;  // colourCount: the visible pels
  uint8_t* colours[kFormats];  // per format, kColourBytes each in pel order, kLead bytes in; null until made
};

// Writes count colours of the image's storage form from `from` to `to` in
// the view's form for a format (a vector level's own: alpha_rows.h); it may
// write into the kPadding bytes after them.
using ConvertFn = void (*)(const uint8_t* from, uint8_t* to, int64_t count);

// What a view (or the finding that none gains) was made of: everything of
// the image it copies.
struct Made {
  const void* runs;
  const void* colours;
  int runCount, colorCount, storageFormat, width, height;
  bool operator==(const Made&) const = default;
};
Made madeOf(const imgAlpha& image);

// Where an image's stretches are shorter than this on average, its rows
// are drawn from the runs (staged: alpha_vector.h), and it has no view.
constexpr int kShortest = 4;

// The view of the image's coded pels; null where its stretches are too short
// (or it has none), and where the memory cannot be had: *gains then tells
// the two apart (true: a later try may have the memory).
View* make(const imgAlpha& image, bool* gains);
// Makes the view's colours for a format (0 R5G6B5, 1 X8R8G8B8) from the
// image's by convert; false where the memory cannot be had.
bool addColours(View& view, const imgAlpha& image, int format, ConvertFn convert);
void drop(View* view);
// The bytes the view takes (0 for none).
int64_t bytes(const View* view);

}  // namespace alphaCopyView
