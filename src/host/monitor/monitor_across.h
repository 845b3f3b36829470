// The monitor's composed rows scaled across by AVX2: the bytes of the
// sharp scaling's ScaleAcross (picture_scaling.h) over the same columns,
// each blend taken with one product a byte instead of two.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/picture_scaling.h"

// Each block of eight columns as the vectors read it, laid out once a
// refresh: 32 words a block.
void LayAcross(const ColumnPlan& across, std::vector<uint32_t>& lanes);

// Whether the processor has AVX2 for ScaleMonitorAcross.
bool MonitorAcrossAvailable();

// As ScaleAcross(across, row, out): one word per column and up to 7 more.
void ScaleMonitorAcross(const ColumnPlan& across, const std::vector<uint32_t>& lanes,
                        const uint32_t* row, uint32_t* out);
