#pragma once
// An immutable list of key bindings whose entries are shared: a list made from another by
// replacing, adding or removing one binding copies the other entries' pointers, not their steps.
// Reads like a std::vector<KeyBinding> (index, iteration, size, comparison by value); each entry
// is itself immutable, so it stays valid and unchanged for as long as any list holds it.

#include "binding/KeyBinding.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace keylume {

class BindingList {
public:
    using Entry = std::shared_ptr<const KeyBinding>;
    using value_type = KeyBinding;
    using size_type = size_t;

    // Iterates the bindings themselves rather than their entries.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = KeyBinding;
        using difference_type = std::ptrdiff_t;
        using pointer = const KeyBinding*;
        using reference = const KeyBinding&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Entry>::const_iterator it) : it_(it) {}

        reference operator*() const { return **it_; }
        pointer operator->() const { return it_->get(); }
        reference operator[](difference_type n) const { return *it_[n]; }
        const_iterator& operator++() { return ++it_, *this; }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() { return --it_, *this; }
        const_iterator operator--(int) { return const_iterator(it_--); }
        const_iterator& operator+=(difference_type n) { return it_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return it_ -= n, *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.it_ - b.it_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) = default;
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) = default;

    private:
        std::vector<Entry>::const_iterator it_;
    };
    using iterator = const_iterator;

    BindingList() = default;
    // Every entry must be non-null.
    explicit BindingList(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const KeyBinding& operator[](size_t i) const { return *entries_[i]; }
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

    // The shared entries, for building the next list.
    const std::vector<Entry>& entries() const { return entries_; }

    // Equal bindings in the same order.
    friend bool operator==(const BindingList& a, const BindingList& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a.entries_[i] != b.entries_[i] && a[i] != b[i])
                return false;
        }
        return true;
    }

private:
    std::vector<Entry> entries_;
};

} // namespace keylume
