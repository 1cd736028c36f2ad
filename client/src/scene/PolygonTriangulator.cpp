/*
 * Cuts a ring into index triples, one corner at a time. triangulate() gives the ring and an output
 * vector to an EarClipper, which edits a list of ring indices rather than points, so its triples
 * index the caller's ring. The steps of run() depend on their order: repeats go first, then the
 * tolerance is set, straight corners are dropped, the winding is made counter-clockwise, and only
 * then does clipping start.
 */
#include "scene/PolygonTriangulator.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the signed area of abc, positive for a counter-clockwise turn and zero on a line: (0,0),
// (2,0), (0,3) gives 2*3 - 0*0 = 6.
double cross(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// Point p inside or on the border of the counter-clockwise triangle abc.
bool inTriangle(const QPointF& p, const QPointF& a, const QPointF& b, const QPointF& c, double eps)
{
    return cross(a, b, p) >= -eps && cross(b, c, p) >= -eps && cross(c, a, p) >= -eps;
}

// Exact on purpose: QPointF's own == is fuzzy and could merge corners that are close but distinct.
bool samePoint(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

// Serves one ring: run() fills corners_ and clipping uses it up. The ring and the output are held
// by reference and must outlive the object.
class EarClipper
{
public:
    EarClipper(const std::vector<QPointF>& ring, std::vector<std::uint32_t>& out)
        : ring_(ring), out_(out)
    {
    }

    void run()
    {
        collectDistinct();
        // The count is tested first because setTolerance() reads at(0). A NaN or infinite
        // coordinate would spoil the tolerance and the cross products, so such a ring gives no
        // triangles.
        if (corners_.size() < 3 || !finiteInput()) {
            return;
        }
        setTolerance();
        dropStraightCorners();
        if (corners_.size() < 3) {
            return;
        }
        double twiceArea = 0.0;
        for (std::size_t i = 0; i < corners_.size(); ++i) {
            const QPointF& a = at(i);
            const QPointF& b = at((i + 1) % corners_.size());
            twiceArea += a.x() * b.y() - b.x() * a.y();
        }
        // The ear test takes a positive cross product as convex, so a clockwise ring is turned
        // round here and addTriangle() turns each triangle back.
        reversed_ = twiceArea < 0.0;
        if (reversed_) {
            std::reverse(corners_.begin(), corners_.end());
        }
        clip();
    }

private:
    // k is a position in corners_, not in the ring; each removal shifts the positions behind it.
    const QPointF& at(std::size_t k) const { return ring_[corners_[k]]; }

    bool finiteInput() const
    {
        return std::all_of(corners_.begin(), corners_.end(), [this](std::uint32_t i) {
            return std::isfinite(ring_[i].x()) && std::isfinite(ring_[i].y());
        });
    }

    // Consecutive repeats (and a last point equal to the first) name one corner.
    void collectDistinct()
    {
        // A run of repeats keeps its first index: A A B C A gives 0, 2, 3, 4, and the loop below
        // then pops the closing 4.
        for (std::uint32_t i = 0; i < ring_.size(); ++i) {
            if (corners_.empty() || !samePoint(ring_[corners_.back()], ring_[i])) {
                corners_.push_back(i);
            }
        }
        while (corners_.size() > 1 && samePoint(ring_[corners_.front()], ring_[corners_.back()])) {
            corners_.pop_back();
        }
    }

    // Cross products scale with the square of the footprint's size.
    void setTolerance()
    {
        double minX = at(0).x(), maxX = minX, minY = at(0).y(), maxY = minY;
        for (std::size_t k = 1; k < corners_.size(); ++k) {
            minX = std::min(minX, at(k).x());
            maxX = std::max(maxX, at(k).x());
            minY = std::min(minY, at(k).y());
            maxY = std::max(maxY, at(k).y());
        }
        const double size = std::max(maxX - minX, maxY - minY);
        // A footprint 100 wide gets 1e4 * 1e-12 = 1e-8. Scaling the ring scales both sides of each
        // comparison alike.
        eps_ = size * size * 1e-12;
    }

    // Corners on a straight run or at the tip of a zero-width spike add no
    // area; removing them avoids sliver triangles. Repeats made adjacent by a
    // removal are dropped too.
    void dropStraightCorners()
    {
        bool changed = true;
        while (changed && corners_.size() >= 3) {
            changed = false;
            for (std::size_t k = 0; k < corners_.size() && corners_.size() >= 3; ++k) {
                const std::size_t n = corners_.size();
                const QPointF& prev = at((k + n - 1) % n);
                const QPointF& next = at((k + 1) % n);
                if (samePoint(prev, at(k)) || std::abs(cross(prev, at(k), next)) <= eps_) {
                    corners_.erase(corners_.begin() + static_cast<std::ptrdiff_t>(k));
                    changed = true;
                    // Both neighbours now have a new neighbour, and one already passed may have
                    // become straight, so the scan starts again.
                    break;
                }
            }
        }
    }

    // An ear is convex by more than the tolerance and holds no other corner, borders included. The
    // three positions must be adjacent and corners_ counter-clockwise.
    bool isEar(std::size_t prev, std::size_t k, std::size_t next) const
    {
        const QPointF& a = at(prev);
        const QPointF& b = at(k);
        const QPointF& c = at(next);
        if (cross(a, b, c) <= eps_) {
            return false;
        }
        const std::size_t n = corners_.size();
        // Visits the corners outside the ear: with n = 5 and prev, k, next = 4, 0, 1 these are 2
        // and 3.
        for (std::size_t j = (next + 1) % n; j != prev; j = (j + 1) % n) {
            const QPointF& p = at(j);
            // A corner touching the ear's own corners (a ring that meets
            // itself) does not block it.
            if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) {
                continue;
            }
            if (inTriangle(p, a, b, c, eps_)) {
                return false;
            }
        }
        return true;
    }

    void addTriangle(std::size_t prev, std::size_t k, std::size_t next)
    {
        // Triangles keep the ring's own orientation.
        if (reversed_) {
            // Clockwise indices 0, 1, 2 are stored as 2, 1, 0; writing them backwards gives 0, 1,
            // 2 again.
            out_.insert(out_.end(), {corners_[next], corners_[k], corners_[prev]});
        } else {
            out_.insert(out_.end(), {corners_[prev], corners_[k], corners_[next]});
        }
    }

    // Index of the corner to cut when no proper ear exists (a ring that
    // crosses itself): the most convex one, or the first.
    std::size_t fallbackCorner() const
    {
        const std::size_t n = corners_.size();
        std::size_t best = 0;
        double bestCross = -INFINITY;
        for (std::size_t k = 0; k < n; ++k) {
            const double c = cross(at((k + n - 1) % n), at(k), at((k + 1) % n));
            if (c > bestCross) {
                bestCross = c;
                best = k;
            }
        }
        return best;
    }

    // Each turn removes one corner, so six corners take three cuts and, with the last triangle,
    // give at most four.
    void clip()
    {
        std::size_t k = 0;
        while (corners_.size() > 3) {
            const std::size_t n = corners_.size();
            std::size_t tried = 0;
            bool found = false;
            for (; tried < n; ++tried, k = (k + 1) % n) {
                if (isEar((k + n - 1) % n, k, (k + 1) % n)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                k = fallbackCorner();
            }
            const std::size_t prev = (k + n - 1) % n;
            const std::size_t next = (k + 1) % n;
            // A proper ear always passes; a flat fallback corner is removed without a triangle.
            if (std::abs(cross(at(prev), at(k), at(next))) > eps_) {
                addTriangle(prev, k, next);
            }
            corners_.erase(corners_.begin() + static_cast<std::ptrdiff_t>(k));
            // The next corner has slid into position k. With n = 5 and k = 4, k wraps to 0 and the
            // step back gives 3, the old prev.
            if (k >= corners_.size()) {
                k = 0;
            }
            // Cutting an ear can only change its neighbours: start there.
            k = (k + corners_.size() - 1) % corners_.size();
        }
        if (std::abs(cross(at(0), at(1), at(2))) > eps_) {
            addTriangle(0, 1, 2);
        }
    }

    const std::vector<QPointF>& ring_;
    std::vector<std::uint32_t>& out_;
    std::vector<std::uint32_t> corners_;
    // In units of doubled area, like cross(), not a distance.
    double eps_ = 0.0;
    bool reversed_ = false;
};

} // namespace

std::vector<std::uint32_t> PolygonTriangulator::triangulate(const std::vector<QPointF>& ring)
{
    std::vector<std::uint32_t> triangles;
    if (ring.size() < 3) {
        return triangles;
    }
    // Five points give at most three triangles, nine indices. The check above keeps the unsigned
    // subtraction from wrapping.
    triangles.reserve(3 * (ring.size() - 2));
    EarClipper(ring, triangles).run();
    return triangles;
}

// Each edge adds the cross product of its ends, and the modulo closes the ring: the square (0,0),
// (2,0), (2,2), (0,2) gives 0 + 4 + 4 + 0 = 8. An empty ring gives 0.
double PolygonTriangulator::doubleSignedArea(const std::vector<QPointF>& ring)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const QPointF& a = ring[i];
        const QPointF& b = ring[(i + 1) % ring.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}
