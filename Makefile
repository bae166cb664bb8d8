# The README's commands: `make test` and `make demo`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

DEMO_HOME ?= $(CURDIR)/$(BUILD_DIR)/demo-home

.PHONY: deps configure build test configure-sanitize build-sanitize test-sanitize clean demo

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Each ends with a line saying how many tests were skipped and why.
test: build
	rm -rf $(BUILD_DIR)/test-results
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  cd $(CURDIR) && scripts/skipped-tests $(BUILD_DIR)/test-results && exit $$status

# The sanitized tests and the fuzz targets share one build, with clang, of a
# library built for both (AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage).
configure-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF >/dev/null

build-sanitize: configure-sanitize
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target tests

test-sanitize: build-sanitize
	rm -rf $(SANITIZE_DIR)/test-results
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  cd $(CURDIR) && scripts/skipped-tests $(SANITIZE_DIR)/test-results && exit $$status

# A word for the shell, in single quotes, whatever the text holds.
shell_word = '$(subst ','\'',$(1))'

# Converts the example documents in a fresh $(DEMO_HOME) and prints what the
# library reads back from the native files.
demo: build
	examples/run-demo $(call shell_word,$(BUILD_DIR)) $(call shell_word,$(DEMO_HOME))

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)

.PHONY: fuzz fuzz-smoke
fuzz: configure-sanitize
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz
	scripts/fuzz-smoke $(SANITIZE_DIR)
