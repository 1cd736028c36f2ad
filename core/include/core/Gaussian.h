#pragma once

#include <iosfwd>

#include <Eigen/Core>

namespace korvanta {

/// A normally distributed value: its mean and covariance.
template <typename T, int N>
struct Gaussian
{
    using Mean = Eigen::Matrix<T, N, 1>;
    using Covariance = Eigen::Matrix<T, N, N>;

    Mean mean = Mean::Zero();
    Covariance covariance = Covariance::Zero();

    Gaussian() = default;
    Gaussian(const Mean& mean_, const Covariance& covariance_)
        : mean(mean_), covariance(covariance_)
    {
    }
};

/// One-dimensional form: the mean and its variance as plain values.
template <typename T>
struct Gaussian<T, 1>
{
    using Mean = T;
    using Covariance = T;

    T mean{};
    T covariance{};

    Gaussian() = default;
    Gaussian(T mean_, T covariance_) : mean(mean_), covariance(covariance_) {}
};

std::ostream& operator<<(std::ostream& os, const Gaussian<float, 3>& g);
std::ostream& operator<<(std::ostream& os, const Gaussian<float, 1>& g);

} // namespace korvanta
