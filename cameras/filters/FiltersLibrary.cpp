// quil_AAFilters. Descriptors are built in this order and enumerate from the last one built.
#include "cameras/filters/FilterDesc.h"

namespace {

QUtils::FilterAreaDesc filterAreaDesc;
QUtils::FilterBoxDesc filterBoxDesc;
QUtils::FilterTriangleDesc filterTriangleDesc;
QUtils::FilterLanczosDesc filterLanczosDesc;
QUtils::FilterCatmullRomDesc filterCatmullRomDesc;
QUtils::FilterSincDesc filterSincDesc;
QUtils::FilterGaussianDesc filterGaussianDesc;
QUtils::FilterCookVariableDesc filterCookVariableDesc;
QUtils::FilterMitNetDesc filterMitNetDesc;

}  // namespace

QUIL_LIBRARY("Filters", "AA filters for Quil")
