# The two commands of the README. Build folders live under build/.
BUILD_RELEASE := build/release
BUILD_TEST    := build/test
BUILD_ASAN    := build/asan
JOBS          ?= $(shell nproc)

.PHONY: run test setup build clean

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDELGRAM_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

DEMO          := build/demo

run: build
	./scripts/render-demo $(BUILD_RELEASE) $(DEMO)

test: setup
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWENDELGRAM_SANITIZE=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
