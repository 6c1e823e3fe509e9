// Set: membership over a Table, insert reporting whether the key was new.
#include <Tarrow/core/Set.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarrow;

// insert returns true only for a new key, and remove returns true only when the key was present.
TEST(Set, insertContainsRemove) {
    Set<std::string> set;
    EXPECT_TRUE(set.insert("a"));
    EXPECT_TRUE(set.insert("b"));
    EXPECT_FALSE(set.insert("a")) << "already a member";
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains("b"));
    EXPECT_FALSE(set.contains("c"));
    EXPECT_TRUE(set.remove("a"));
    EXPECT_FALSE(set.remove("a"));
    EXPECT_EQ(set.getMembers(), Array<std::string>{"b"});
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains("b"));
}

// The duplicate 2 is stored once. Iteration and getMembers both give 2, 15, 5, 7, an order that is
// neither insertion nor sorted order.
TEST(Set, iteratesEveryMemberOnceInTableOrder) {
    Set<int> set;
    for (int key : {5, 15, 2, 7, 2}) {
        set.insert(key);
    }
    std::vector<int> visited;
    for (int key : set) {
        visited.push_back(key);
    }
    EXPECT_EQ(visited, (std::vector<int>{2, 15, 5, 7}));
    Array<int> members = set.getMembers();
    EXPECT_EQ(members, (Array<int>{2, 15, 5, 7}));
}
