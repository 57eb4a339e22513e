#pragma once

// Device variables the program reads or writes by number. Every other variable is known only
// through the device's own listing.
namespace devicevar {

// Recorded values a programmer window always lists (fixed entries) and its tick reads.
inline constexpr int internalTemperature = 1;   // hundredths of a degree
inline constexpr int processTemperature = 3;    // hundredths of a degree
inline constexpr int setpoint = 100;            // setpoint of the temperature controller

// Read with 'T' during identification.
inline constexpr int deviceState = 945;          // 4: temperature control on; first value of 'Y' once read
inline constexpr int pumpControlPresent = 998;   // not 0: the device has pump control
inline constexpr int pumpControlModes = 10174;   // bits: 1 speed, 2 pressure, 4 flow

// Written with 'Q' by a running temperature program.
inline constexpr int pumpControlMode = 2202;     // 0 speed, 1 pressure, 2 flow, 3 flow with pressure limit
inline constexpr int pumpSpeedSetpoint = 2203;
inline constexpr int pumpPressureSetpoint = 2204;
inline constexpr int pumpFlowSetpoint = 2205;   // also the setpoint of flow with pressure limit

// The device state values of variable 945 the program tells apart.
inline constexpr int stateTemperatureControlOn = 4;

} // namespace devicevar
