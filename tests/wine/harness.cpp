// Test harness (being written).
