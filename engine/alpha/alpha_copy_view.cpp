// Copy's view of an alpha image: made from the runs in two walks, one that
// counts the stretches and one that writes them.
#include "engine/alpha/alpha_copy_view.h"

#include <algorithm>

#include "base/mem.h"
#include "engine/alpha/alpha_coded.h"

namespace alphaCopyView {
namespace {

// Calls emit(row, column, count) for each stretch of visible pels, cut at
// the ends of rows, in pel order.
template <class Emit>
void eachStretch(const imgAlpha& image, Emit&& emit) {
  const int64_t width = image.width, total = alphaCoded::pelCount(image);
  int64_t at = 0, open = -1;  // the first pel of the open stretch; -1: none open
  auto close = [&] {
    for (int64_t from = open; from < at;) {
      const int64_t row = from / width, to = std::min(at, (row + 1) * width);
      emit(row, from - row * width, to - from);
      from = to;
    }
    open = -1;
  };
  for (int i = 0; i < image.runCount && at < total; ++i) {
    const int kind = alphaCoded::kind(image.runs[i]);
    const bool visible = kind == imgAlphaTranslucent || kind == imgAlphaOpaque;
    if (visible && open < 0) open = at;
    if (!visible && open >= 0) close();
    at += std::min<int64_t>(alphaCoded::length(image.runs[i]), total - at);
  }
  if (open >= 0) close();
}

template <class T>
T* allocate(int64_t count) {
  return static_cast<T*>(memHooks.alloc(size_t(std::max<int64_t>(count, 1)) * sizeof(T)));
}

}  // namespace

Made madeOf(const imgAlpha& image) {
  return {image.runs, image.colors, image.runCount, image.colorCount, image.storageFormat, image.width, image.height};
}

View* make(const imgAlpha& image, bool* gains) {
  *gains = false;
  if (!image.runs || alphaCoded::pelCount(image) == 0) return nullptr;
  int64_t count = 0, visible = 0;
  eachStretch(image, [&](int64_t, int64_t, int64_t pels) {
    ++count;
    visible += pels;
  });
  // A stream whose colours fall short of its visible pels is walked.
  if (count * kShortest > visible || visible > image.colorCount) return nullptr;
  *gains = true;
  auto* view = allocate<View>(1);
  if (!view) return nullptr;
  view->height = image.height;
  view->stretchCount = count;
  view->colourCount = visible;
  for (uint8_t*& colours : view->colours) colours = nullptr;
  view->rows = allocate<Row>(int64_t(image.height) + 1);
  view->stretches = allocate<Stretch>(count);
  if (!view->rows || !view->stretches) {
    drop(view);
    return nullptr;
  }
  // Each row starts with the first stretch at or after it.
  int64_t next = 0, written = 0, colour = 0;
  auto startRows = [&](int64_t upTo) {
    for (; next <= upTo; ++next) view->rows[next] = {written, colour};
  };
  eachStretch(image, [&](int64_t row, int64_t column, int64_t pels) {
    startRows(row);
    view->stretches[written++] = {uint32_t(column), uint32_t(pels)};
    colour += pels;
  });
  startRows(image.height);
  return view;
}

bool addColours(View& view, const imgAlpha& image, int format, ConvertFn convert) {
  if (view.colours[format]) return true;
  auto* block = allocate<uint8_t>(kLead + view.colourCount * kColourBytes[format] + kPadding);
  if (!block) return false;
  std::fill_n(block, kLead, uint8_t(0));
  if (view.colourCount > 0) convert(image.colors, block + kLead, view.colourCount);
  view.colours[format] = block + kLead;
  return true;
}

void drop(View* view) {
  if (!view) return;
  memHooks.free(view->rows);
  memHooks.free(view->stretches);
  for (uint8_t* colours : view->colours)
    if (colours) memHooks.free(colours - kLead);
  memHooks.free(view);
}

int64_t bytes(const View* view) {
  if (!view) return 0;
  int64_t total = int64_t(sizeof(View)) + (int64_t(view->height) + 1) * int64_t(sizeof(Row)) +
                  view->stretchCount * int64_t(sizeof(Stretch));
  for (int format = 0; format < kFormats; ++format)
    if (view->colours[format]) total += kLead + view->colourCount * kColourBytes[format] + kPadding;
  return total;
}

}  // namespace alphaCopyView
