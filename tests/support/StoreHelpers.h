#pragma once
// What the cloud store's tests do again and again: open a store that must open, write a value
// that must be written.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cloudstore/JsonTreeStore.h"

namespace dl::test {

inline std::unique_ptr<cloudstore::JsonTreeStore> OpenOk(const std::string& dir,
                                                         cloudstore::StoreOptions options = {}) {
    std::optional<cloudstore::StoreError> error;
    auto store = cloudstore::JsonTreeStore::Open(dir, error, std::move(options));
    EXPECT_TRUE(store) << (error ? error->message : "");
    return store;
}

inline void Put(cloudstore::JsonTreeStore& store, const std::string& path, cloudstore::Json value) {
    std::optional<cloudstore::StoreError> error;
    ASSERT_TRUE(store.Set(path, std::move(value), error)) << error->message;
}

} // namespace dl::test
