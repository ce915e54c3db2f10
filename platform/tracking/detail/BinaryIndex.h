#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

// Approximate nearest neighbours of binary descriptors under the Hamming distance. Each table
// hashes a descriptor by a subset of its bits; a query is compared with the rows that share its
// key in any table. The bits are chosen to split the stored descriptors evenly: ORB bits are far
// from uniform, and keys of random bits leave buckets so full that a search costs nearly a
// linear scan. Unless given, the key length grows with the number of stored rows, so buckets hold
// about the same number of rows and a search costs about the same in a larger set.
class BinaryIndex {
public:
    static constexpr int kDefaultTables = 12;
    // Stored rows per bucket the automatic key length aims at.
    static constexpr double kRowsPerBucket = 3.5;

    // keyBits 0: chosen from the number of rows at Build.
    explicit BinaryIndex(int tables = kDefaultTables, int keyBits = 0);

    // Rows of CV_8U; replaces what was there.
    void Build(const cv::Mat& descriptors);
    void Clear();
    bool Empty() const { return rows_ == 0; }
    int Size() const { return rows_; }
    int KeyBits() const { return keyBits_; }

    // The k nearest stored rows found for each query row, nearest first: indices (CV_32S, -1 when
    // fewer were found) and distances (CV_32S).
    void KnnSearch(const cv::Mat& queries, int k, cv::Mat& indices, cv::Mat& dists);

private:
    std::uint32_t Key(const std::uint8_t* row, int table) const;
    int Distance(const std::uint8_t* a, const std::uint8_t* b) const;

    int tables_;
    int requestedKeyBits_;
    int keyBits_ = 0;
    int rows_ = 0;
    int cols_ = 0;
    cv::Mat data_;
    // Per table and key bit: the byte and the mask of the bit.
    std::vector<int> bitByte_;
    std::vector<std::uint8_t> bitMask_;
    // Per table: bucket start offsets (one past the last key at the end) and row numbers.
    std::vector<std::vector<std::uint32_t>> offsets_;
    std::vector<std::vector<std::uint32_t>> entries_;
    // Per query and table: the key of the query.
    std::vector<std::uint32_t> keys_;
    // The rows one query is compared with, and their distances.
    std::vector<std::uint32_t> candidates_;
    std::vector<int> distances_;
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
    // Whether the processor counts bits in one instruction though the build does not assume it.
    bool popcnt_ = false;
#endif
};

} // namespace tracking::detail
