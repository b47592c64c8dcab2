// Copy's view of an alpha image: each row's stretches of visible pels (the
// translucent and opaque runs that follow each other, cut at the ends of
// rows). Copy writes every visible pel's colour alike, so the vector kernels
// draw a row of Copy stretch by stretch from the view, without walking its
// runs (alpha_vector.h). The image makes its view the first time a vector
// kernel copies its pels and drops it whenever they change (Encode, a
// written lock, ReadData, FreeData, SetSize), or finds its arrays, their
// counts or its size other than those the view was made of; the coded pels
// themselves stay as they are. Only a draw of a rectangle inside the image
// uses the view.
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

struct View {
  int height;
  Row* rows;  // height + 1: row y's stretches are stretches[rows[y].first] to stretches[rows[y + 1].first]
  Stretch* stretches;
};

// What a view (or the finding that none gains) was made of.
struct Made {
  const void* runs;
  int runCount, colorCount, width, height;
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
void drop(View* view);

}  // namespace alphaCopyView
