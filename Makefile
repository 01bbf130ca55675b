# Two entry points: `make run` and `make test`. Both install what is missing first.
# JOBS sets how many compilers run at once (default: one per processor).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build program run test bench clean format

setup:
	./scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENDREL_DATA_WERROR=ON

# Everything: the program, every test and every benchmark.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program and the libraries it links, nothing of the tests or benchmarks.
program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target fendrel

run: program
	./$(BUILD_DIR)/fendrel

test: build
	./scripts/check-format.sh
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	./scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)

format:
	find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i
