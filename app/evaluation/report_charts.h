// The charts of the evaluation report as inline SVG: the DET curve on normal-deviate (probit)
// axes, the genuine and impostor score histograms with thresholds marked, and a histogram of
// extraction times. Each chart is one <svg> element with a class naming it ("det-curve",
// "score-histogram", "time-histogram"); curves are polylines of class "curve", bars rects of
// class "bar", marks lines of class "threshold".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/fvc_evaluation.h"

namespace lorix {

// The normal deviate of probability p (the inverse of the standard normal distribution
// function), for 0 < p < 1; p is clipped to [1e-7, 1 - 1e-7].
double probit(double p);

// Text made safe inside HTML and SVG elements and attribute values.
std::string escapeXml(std::string_view text);

// The DET curves (FNMR over FMR) on probit axes from 0.01 % to 50 %; rates beyond the axes are
// drawn on their edge.
std::string detProbitSvg(const std::vector<DetCurve>& curves);

struct ScoreMark {
    std::string label;  // "FAR 0,1 %"
    int score = 0;
};

// The shares of genuine and impostor scores in bins of equal width over 0 .. the largest score,
// overlaid, with a vertical line at every mark.
std::string scoreHistogramSvg(const std::vector<int>& genuine, const std::vector<int>& impostor,
                              const std::vector<ScoreMark>& marks);

// The distribution of times in milliseconds, with the median marked.
std::string timeHistogramSvg(const std::vector<double>& milliseconds);

}  // namespace lorix
