#pragma once

#include "sql/Schema/SharedValue.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace Tarvelin::Sql::Schema {

// A read-only, ordered list of a schema value, shared by every copy of the value that holds it.
// Two lists are equal only when they are the same list object: comparing a whole schema element by
// element would cost as much as reading it again, and a snapshot taken later must never pass for
// the one taken before, even when nothing has changed in between.
template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    // The empty list that every default-made value shares.
    SharedList() : items_(EmptyItems()) {}
    // A new list object, equal to no other list.
    explicit SharedList(std::vector<T> items)
        : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    // Adopts a list made elsewhere; a null pointer gives the shared empty list.
    explicit SharedList(std::shared_ptr<const std::vector<T>> items)
        : items_(items ? std::move(items) : EmptyItems()) {}

    const std::vector<T>& Items() const { return *items_; }
    std::size_t size() const { return items_->size(); }
    bool empty() const { return items_->empty(); }
    const T& operator[](std::size_t index) const { return (*items_)[index]; }
    const T& at(std::size_t index) const { return items_->at(index); }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }
    const_iterator begin() const { return items_->begin(); }
    const_iterator end() const { return items_->end(); }
    // The item at `index` as a value of its own that keeps this list alive: no copy of the item.
    SharedValue<T> Share(std::size_t index) const {
        return SharedValue<T>(std::shared_ptr<const T>(items_, &(*items_)[index]));
    }

    // Identity, not content.
    friend bool operator==(const SharedList& a, const SharedList& b) { return a.items_ == b.items_; }

private:
    static const std::shared_ptr<const std::vector<T>>& EmptyItems() {
        static const std::shared_ptr<const std::vector<T>> empty = std::make_shared<const std::vector<T>>();
        return empty;
    }

    std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace Tarvelin::Sql::Schema
