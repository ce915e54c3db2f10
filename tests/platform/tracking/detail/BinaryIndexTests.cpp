#include "platform/tracking/detail/BinaryIndex.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace tracking::detail {
namespace {

int Hamming(const cv::Mat& a, int ra, const cv::Mat& b, int rb) {
    int d = 0;
    for (int c = 0; c < a.cols; ++c) {
        d += std::popcount(
            static_cast<unsigned>(a.at<std::uint8_t>(ra, c) ^ b.at<std::uint8_t>(rb, c)));
    }
    return d;
}

// Stored rows in clusters, as features of one place seen several times are, and queries made
// from stored rows with a few bits flipped.
struct Fixture {
    cv::Mat stored;
    cv::Mat queries;
    std::vector<int> source; // the stored row each query was made from
};

Fixture Make(int rows, int queries, int flips) {
    std::mt19937 rng(7);
    Fixture f;
    f.stored.create(rows, 32, CV_8U);
    cv::Mat centre(1, 32, CV_8U);
    for (int r = 0; r < rows; ++r) {
        if (r % 4 == 0) {
            cv::randu(centre, 0, 256);
        }
        centre.copyTo(f.stored.row(r));
        for (int b = 0; b < 12; ++b) {
            const int bit = static_cast<int>(rng() % 256);
            f.stored.at<std::uint8_t>(r, bit / 8) ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
    f.queries.create(queries, 32, CV_8U);
    for (int q = 0; q < queries; ++q) {
        const int from = static_cast<int>(rng() % static_cast<unsigned>(rows));
        f.source.push_back(from);
        f.stored.row(from).copyTo(f.queries.row(q));
        for (int b = 0; b < flips; ++b) {
            const int bit = static_cast<int>(rng() % 256);
            f.queries.at<std::uint8_t>(q, bit / 8) ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
    return f;
}

TEST(BinaryIndex, ReportsDistinctRowsNearestFirstWithTheirTrueDistances) {
    const Fixture f = Make(6000, 400, 6);
    BinaryIndex index;
    index.Build(f.stored);
    cv::Mat indices, dists;
    index.KnnSearch(f.queries, 4, indices, dists);
    ASSERT_EQ(indices.rows, f.queries.rows);
    ASSERT_EQ(indices.cols, 4);
    int exact = 0;
    for (int q = 0; q < f.queries.rows; ++q) {
        std::set<int> rows;
        int previous = -1;
        for (int c = 0; c < 4; ++c) {
            const int r = indices.at<int>(q, c);
            if (r < 0) {
                EXPECT_EQ(dists.at<int>(q, c), INT_MAX);
                continue;
            }
            // A row shared by several tables is still one neighbour.
            EXPECT_TRUE(rows.insert(r).second) << "query " << q << " reports row " << r << " twice";
            EXPECT_EQ(dists.at<int>(q, c), Hamming(f.queries, q, f.stored, r));
            EXPECT_GE(dists.at<int>(q, c), previous);
            previous = dists.at<int>(q, c);
        }
        // Six flipped bits leave the query in its source row's bucket in some table: nothing
        // nearer than the source may be missed.
        int truth = INT_MAX;
        for (int r = 0; r < f.stored.rows; ++r) {
            truth = std::min(truth, Hamming(f.queries, q, f.stored, r));
        }
        EXPECT_LE(truth, 6);
        exact += dists.at<int>(q, 0) == truth ? 1 : 0;
    }
    EXPECT_GE(exact, f.queries.rows * 99 / 100);
}

TEST(BinaryIndex, EmptyIndexAndForeignQueriesFindNothing) {
    const Fixture f = Make(64, 8, 2);
    cv::Mat indices, dists;
    BinaryIndex empty;
    empty.KnnSearch(f.queries, 2, indices, dists);
    EXPECT_EQ(cv::countNonZero(indices != -1), 0);

    BinaryIndex index;
    index.Build(f.stored);
    const cv::Mat shorter = f.queries.colRange(0, 16).clone();
    index.KnnSearch(shorter, 2, indices, dists);
    EXPECT_EQ(indices.rows, shorter.rows);
    EXPECT_EQ(cv::countNonZero(indices != -1), 0);
}

} // namespace
} // namespace tracking::detail
