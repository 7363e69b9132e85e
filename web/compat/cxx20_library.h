// The range forms of the standard algorithms and make_unique_for_overwrite,
// for a C++ library that does not have them yet (emscripten's libc++ 13,
// which the browser page is built with). Put in front of every source of
// that build; with a C++ library that has them, this adds nothing.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000

#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>
#include <utility>

namespace std::ranges {

// The output must have room for the whole range, as nothing checks its end. Both positions come
// back, each just past the last element copied.
template <class R, class Out>
constexpr auto copy(R&& r, Out out) {
    auto last = ranges::end(r);
    auto first = ranges::begin(r);
    for (; first != last; ++first, ++out) *out = *first;
    struct Result {
        decltype(first) in;
        Out out;
    };
    return Result {first, out};
}

template <class R, class T>
constexpr auto fill(R&& r, const T& value) {
    auto first = ranges::begin(r);
    for (auto last = ranges::end(r); first != last; ++first) *first = value;
    return first;
}

// Stops at the end of the shorter range and then asks whether both are done: {1, 2} against {1, 2,
// 3} is false although each pair matched.
template <class R1, class R2, class Pred = ranges::equal_to>
constexpr bool equal(R1&& a, R2&& b, Pred pred = {}) {
    auto i = ranges::begin(a);
    auto j = ranges::begin(b);
    auto ei = ranges::end(a);
    auto ej = ranges::end(b);
    for (; i != ei && j != ej; ++i, ++j)
        if (!std::invoke(pred, *i, *j)) return false;
    return i == ei && j == ej;
}

// True for an empty range.
template <class R, class Pred>
constexpr bool all_of(R&& r, Pred pred) {
    for (auto&& v : r)
        if (!std::invoke(pred, v)) return false;
    return true;
}

// False for an empty range, which makes none_of true for it.
template <class R, class Pred>
constexpr bool any_of(R&& r, Pred pred) {
    for (auto&& v : r)
        if (std::invoke(pred, v)) return true;
    return false;
}

template <class R, class Pred>
constexpr bool none_of(R&& r, Pred pred) {
    return !ranges::any_of(std::forward<R>(r), std::move(pred));
}

// Gives the end when nothing matches, so compare before reading through it. The iterator points
// into r, which must outlive it.
template <class R, class T>
constexpr auto find(R&& r, const T& value) {
    auto first = ranges::begin(r);
    for (auto last = ranges::end(r); first != last; ++first)
        if (*first == value) break;
    return first;
}

template <class R, class Pred>
constexpr auto find_if(R&& r, Pred pred) {
    auto first = ranges::begin(r);
    for (auto last = ranges::end(r); first != last; ++first)
        if (std::invoke(pred, *first)) break;
    return first;
}

// Looks at the whole range, unlike find, which stops at the first match.
template <class R, class T>
constexpr std::ptrdiff_t count(R&& r, const T& value) {
    std::ptrdiff_t n = 0;
    for (auto&& v : r) n += v == value ? 1 : 0;
    return n;
}

template <class R, class Pred>
constexpr std::ptrdiff_t count_if(R&& r, Pred pred) {
    std::ptrdiff_t n = 0;
    for (auto&& v : r) n += std::invoke(pred, v) ? 1 : 0;
    return n;
}

// Needs random access iterators, as std::sort does, and equal elements may change places. It
// returns nothing, so callers cannot use an end iterator from it.
template <class R, class Less = ranges::less>
constexpr void sort(R&& r, Less less = {}) {
    std::sort(ranges::begin(r), ranges::end(r),
              [&](const auto& x, const auto& y) { return std::invoke(less, x, y); });
}

}  // namespace std::ranges

#endif

#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
// Chosen by the library's feature macro, apart from the version test above. Elements of plain
// types such as int start with indeterminate values and must be written before they are read.
template <class T>
    requires std::is_unbounded_array_v<T>
std::unique_ptr<T> make_unique_for_overwrite(std::size_t n) {
    return std::unique_ptr<T>(new std::remove_extent_t<T>[n]);
}
// The form for a single object; the constraint keeps array types out.
template <class T>
    requires(!std::is_array_v<T>)
std::unique_ptr<T> make_unique_for_overwrite() {
    return std::unique_ptr<T>(new T);
}
}  // namespace std
#endif
