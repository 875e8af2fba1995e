#pragma once

#include <memory>
#include <utility>

namespace Tarvelin::Sql::Schema {

// One read-only value shared by every copy of the record that holds it, so a record that repeats
// a large value (a column in each plan made from one schema) copies a pointer, not the value.
// Compared by content, like the value itself: a handle to the same object is equal at once.
template <class T>
class SharedValue {
public:
    // The default value that every default-made handle shares.
    SharedValue() : value_(DefaultValue()) {}
    // A handle to a new copy of `value`; lets a plain value stand where a handle is wanted.
    SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT: implicit on purpose
    // Adopts a value made elsewhere (as SharedList::Share does); a null pointer gives the default.
    explicit SharedValue(std::shared_ptr<const T> value) : value_(value ? std::move(value) : DefaultValue()) {}

    const T& Get() const { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }

    // The value to change: a copy of its own first, so no other holder sees the change.
    T& Edit() {
        auto own = std::make_shared<T>(*value_);
        T& result = *own;
        value_ = std::move(own);
        return result;
    }

    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }

private:
    static const std::shared_ptr<const T>& DefaultValue() {
        static const std::shared_ptr<const T> value = std::make_shared<const T>();
        return value;
    }

    std::shared_ptr<const T> value_;
};

}  // namespace Tarvelin::Sql::Schema
