#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

// Days since 30 December 1899; the fraction is the time of day; 0 means "no date".
using TDateTime = double;

constexpr TDateTime kNoDate = 0.0;
constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(uint16_t year);
uint16_t DaysInAMonth(uint16_t year, uint16_t month);

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& out);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& out);
// Throw EConvertError for impossible dates or times.
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
TDateTime EncodeDateTime(uint16_t year, uint16_t month, uint16_t day,
                         uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day,
                    uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);

uint16_t YearOf(TDateTime value);
uint16_t MonthOf(TDateTime value);
uint16_t DayOf(TDateTime value);
int DayOfWeek(TDateTime value);              // 1 = Sunday ... 7 = Saturday
TDateTime DateOf(TDateTime value);           // drops the time of day
TDateTime TimeOf(TDateTime value);           // keeps only the time of day
TDateTime IncMonth(TDateTime value, int months = 1);  // day clamped to the target month

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Bridges to Qt; an invalid QDate maps to 0 and 0 maps to an invalid QDate.
QDate ToQDate(TDateTime value);
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDate(const QDate& date);
TDateTime FromQDateTime(const QDateTime& dateTime);
// The moment a serial stands for, with 0 as 1899-12-30 00:00 rather than no date; invalid
// when out of range.
QDateTime SerialToQDateTime(TDateTime value);
