#pragma once

// A fixed array indexed Lo..Hi (both inclusive), as the device records declare them
// (Peaks[1..5], Spektrum[0..570]). Parsers reach it only through the checked set()/get()/at(),
// so a wavelength or index read from a malformed reply can never write outside the array.

#include <array>
#include <cstddef>

namespace orbane {

template <typename T, int Lo, int Hi> class IndexedArray {
    static_assert(Hi >= Lo, "empty index range");

public:
    static constexpr int low = Lo;
    static constexpr int high = Hi;
    static constexpr int size() { return Hi - Lo + 1; }
    static constexpr bool contains(long long i) { return i >= Lo && i <= Hi; }

    // Stores v at index i; false (and nothing written) when i is outside Lo..Hi.
    bool set(long long i, const T &v) {
        if (!contains(i))
            return false;
        m_data[static_cast<std::size_t>(i - Lo)] = v;
        return true;
    }
    // The element at i, or fallback when i is outside Lo..Hi.
    T get(long long i, const T &fallback = T{}) const {
        return contains(i) ? m_data[static_cast<std::size_t>(i - Lo)] : fallback;
    }
    // Pointer to the element at i, or nullptr when i is outside Lo..Hi.
    T *at(long long i) { return contains(i) ? &m_data[static_cast<std::size_t>(i - Lo)] : nullptr; }
    const T *at(long long i) const { return contains(i) ? &m_data[static_cast<std::size_t>(i - Lo)] : nullptr; }

    // Unchecked access for code that iterates low..high itself.
    T &operator[](int i) { return m_data[static_cast<std::size_t>(i - Lo)]; }
    const T &operator[](int i) const { return m_data[static_cast<std::size_t>(i - Lo)]; }

    void fill(const T &v) { m_data.fill(v); }
    auto begin() { return m_data.begin(); }
    auto end() { return m_data.end(); }
    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

private:
    std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> m_data{};
};

} // namespace orbane
