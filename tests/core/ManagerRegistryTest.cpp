/*
 * Checks that the registry makes an object on first request, keeps it and makes it again once it
 * is destroyed. The fixture registers a factory for Manager and lets Role be answered by asking
 * the registry for Manager, so both types lead to one object. made_ owns the managers and count_
 * numbers them, so a number tells which making an object came from.
 */
#include "core/ManagerRegistry.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct Role {
    virtual ~Role() = default;
    virtual int Answer() const = 0;
};

// A manager that also plays a narrow role, numbered in the order made.
struct Manager : base::Trackable, Role {
    explicit Manager(int n) : number(n) {}
    int Answer() const override { return number; }
    int number;
};

// Declared without a definition: asking the registry for a type does not need the complete type.
struct Unprovided;

class ManagerRegistryTest : public testing::Test {
protected:
    ManagerRegistryTest() {
        registry_.Provide<Manager>(std::function<Manager*()>([this] { return Make(); }));
        registry_.Provide<Role, Manager>([this] { return registry_.Get<Manager>(); });
    }
    Manager* Make() {
        made_.push_back(std::make_unique<Manager>(++count_));
        return made_.back().get();
    }

    ManagerRegistry registry_;
    std::vector<std::unique_ptr<Manager>> made_;
    int count_ = 0;
};

TEST_F(ManagerRegistryTest, AManagerIsMadeOnFirstUseAndKept) {
    EXPECT_TRUE(made_.empty()) << "nothing is made before it is asked for";
    Manager* first = registry_.Get<Manager>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry_.Get<Manager>(), first);
    EXPECT_EQ(count_, 1);
}

TEST_F(ManagerRegistryTest, ADestroyedManagerIsMadeAgainForEveryRoleItPlays) {
    ASSERT_EQ(registry_.Get<Role>()->Answer(), 1);
    made_.clear(); // the manager goes; its token dies with it
    Role* role = registry_.Get<Role>();
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->Answer(), 2) << "the role is played by the manager made again";
    // Role is the second base, so its address can differ from the Manager's; both sides are
    // compared as Role pointers.
    EXPECT_EQ(static_cast<Role*>(registry_.Get<Manager>()), role);
    EXPECT_EQ(count_, 2);
}

TEST_F(ManagerRegistryTest, ARoleNobodyProvidesIsNone) {
    EXPECT_EQ(registry_.Get<Unprovided>(), nullptr);
    ManagerRegistry empty;
    EXPECT_EQ(empty.Get<Manager>(), nullptr);
}

TEST_F(ManagerRegistryTest, AFactoryThatMakesNothingIsAskedAgainNextTime) {
    int asked = 0;
    ManagerRegistry registry;
    // A null result is not remembered, so two requests call the factory twice.
    registry.Provide<Manager>(std::function<Manager*()>([&asked]() -> Manager* {
        ++asked;
        return nullptr;
    }));
    EXPECT_EQ(registry.Get<Manager>(), nullptr);
    EXPECT_EQ(registry.Get<Manager>(), nullptr);
    EXPECT_EQ(asked, 2);
}

} // namespace
